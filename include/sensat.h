/* Sensat, the detection library: lists the PC's Ethernet adapters and finds the modem's address. */
#ifndef SENSAT_H
#define SENSAT_H

#ifdef __cplusplus
#include <cstddef>
extern "C" {
#else
#include <stddef.h>
#endif

/* Results of Sensat. */
#define SENSAT_OK 0 /* the gateway of the adapter is in the address buffer */
#define SENSAT_PREPARED                                                                      \
    1                      /* index mode with a device id: the adapter was not found, or the \
                              older Windows family only had its registry rewritten;          \
                              "DeviceId" is saved; no address */
#define SENSAT_TIMED_OUT 2 /* no valid address and gateway appeared within 120 seconds */
#define SENSAT_NO_DEVICE                                              \
    3 /* nothing to watch: index mode without a device id and none    \
         saved, or refused arguments (no sub key and no device id, a  \
         sub key over 63 characters, a device id over 255, no address \
         buffer); nothing was done */
#define SENSAT_START_FAILED                                         \
    4 /* the detection could not be started (event or worker thread \
         not created) or failed inside; no address */
#define SENSAT_SWITCH_FAILED                                                \
    5 /* index mode with a device id: the switch of the adapter to DHCP was \
         asked for and could not be made (netsh or nmcli missing where no   \
         other way exists, not started, or ending with a non-zero exit      \
         code); "DeviceId" is saved; no address. After a switch that was    \
         made, a gateway counts only once the adapter holds an address      \
         given since the switch: another address than before it, or the     \
         same one given anew (else SENSAT_TIMED_OUT) */

/* Longest sub key and device id that Sensat accepts, in characters. */
#define SENSAT_MAX_SUB_KEY 63
#define SENSAT_MAX_DEVICE_ID 255
/* Room of the address buffer: dotted IPv4 text and its terminating zero. */
#define SENSAT_ADDRESS_SIZE 16

/* Room the host provides behind each pointer of an EthCardEntry, terminator included. */
#define SENSAT_DISPLAY_NAME_SIZE 274 /* description, " (", address, ")" */
#define SENSAT_INDEX_SIZE 12         /* signed decimal interface index */
#define SENSAT_DEVICE_ID_SIZE 256    /* device identifier of the adapter's hardware */

/* GetEthCardList writes at most this many entries, so an array of this length is always
   enough; a PC with more Ethernet adapters has the first SENSAT_MAX_ETH_CARDS listed. The
   order: network cards first, then virtual cables (Linux veth devices), then ports enslaved to
   a bridge or bond (which hold no address of their own); interface-index order within each.
   Windows reports no such kinds: there the list is in interface order.
   Device identifiers on Linux are unique per adapter: the hardware identifier, '#', and the
   adapter's MAC address ("veth#0a:58:0a:f4:00:01"). Sensat also takes the older form without
   '#' and the address where exactly one adapter carries it. */
#define SENSAT_MAX_ETH_CARDS 32

/* One adapter of GetEthCardList: three writable text buffers that the host owns. */
typedef struct EthCardEntry {
    char* displayName; /* SENSAT_DISPLAY_NAME_SIZE bytes */
    char* index;       /* SENSAT_INDEX_SIZE bytes: what Sensat expects as device id in index mode */
    char* deviceId;    /* SENSAT_DEVICE_ID_SIZE bytes */
} EthCardEntry;

/* Compile-time checks of the layout, kept where the compiler has them (C11, C++11); an older
   compiler checks them through an array whose size turns negative when a check fails. */
#if defined(__cplusplus) && __cplusplus >= 201103L
#define SENSAT_STATIC_ASSERT(check, text) static_assert(check, text)
#elif !defined(__cplusplus) && defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define SENSAT_STATIC_ASSERT(check, text) _Static_assert(check, text)
#else
#define SENSAT_STATIC_ASSERT_NAME2_(line) SENSAT_layout_check_##line
#define SENSAT_STATIC_ASSERT_NAME_(line) SENSAT_STATIC_ASSERT_NAME2_(line)
#define SENSAT_STATIC_ASSERT(check, text) \
    typedef char SENSAT_STATIC_ASSERT_NAME_(__LINE__)[(check) ? 1 : -1]
#endif
SENSAT_STATIC_ASSERT(sizeof(EthCardEntry) == 3 * sizeof(char*), "EthCardEntry is three pointers");
SENSAT_STATIC_ASSERT(offsetof(EthCardEntry, displayName) == 0, "displayName comes first");
SENSAT_STATIC_ASSERT(offsetof(EthCardEntry, index) == sizeof(char*), "index comes second");
SENSAT_STATIC_ASSERT(offsetof(EthCardEntry, deviceId) == 2 * sizeof(char*), "deviceId comes third");

/* Finds the modem's address: the gateway that the named adapter receives from the modem.
   subKey:   optional key below HKEY_LOCAL_MACHINE\Software (index mode; the adapter choice is
             kept in its sub key "CpeCnf"), at most SENSAT_MAX_SUB_KEY characters.
   deviceId: in index mode the decimal interface index from GetEthCardList (optional: the saved
             one stands in; with it, the adapter is first switched to DHCP); without subKey a
             NetCfgInstanceId "{...}" or a device identifier (required).
   address:  SENSAT_ADDRESS_SIZE bytes; written only on SENSAT_OK.
   Blocks for up to about two minutes; calls must not overlap. Returns a SENSAT_ result. */
int Sensat(const char* subKey, const char* deviceId, char* address);

/* Lists the Ethernet adapters into entries[0..n-1], n at most SENSAT_MAX_ETH_CARDS, and
   returns n (0 when there is none or entries is null; then nothing is written). */
int GetEthCardList(EthCardEntry* entries);

/* Function types for hosts that look the exports up by name (GetProcAddress, dlsym); both
   exports use the C calling convention. */
typedef int (*SensatFn)(const char*, const char*, char*);
typedef int (*GetEthCardListFn)(EthCardEntry*);

#ifdef __cplusplus
}
#endif

#endif /* SENSAT_H */
