/* Confyr: the WAN configuration library's C interface for host programs. */
#ifndef CONFYR_H
#define CONFYR_H

#include <stddef.h>
#include <stdlib.h>
#include <string.h>

#ifdef __cplusplus
extern "C" {
#endif

/*
 * Overview
 * --------
 * Every export does one whole job on the caller's thread and keeps nothing between calls: it
 * checks and reads the kit's settings file whose full path it is given (sections "RouterType",
 * "RouterConfig" and "Telnet"), lets its arguments replace values of that file, logs into the
 * modem's telnet command line, plays one script of command lines and returns one of the results
 * below. Calls must not overlap, neither within one process nor across processes.
 *
 * Texts are 8-bit and NUL-terminated, in the system's code page. Integer arguments are 32-bit
 * signed values. A flag argument is an int of which only the low byte counts.
 */

/* Results, the same for every export. */
enum ConfyrResult {
    /* The script was played to its end; for GetTelluraInfo also: the wireless answer showed
       that WPA is not enabled and the query stopped there. */
    CONFYR_OK = 0,
    /* The settings file cannot be opened for reading; nothing else was done. */
    CONFYR_SETTINGS_FILE_UNREADABLE = 1,
    /* The "Name" of section "RouterType" is not a known model; the generic exports
       (SetWanConfiguration, Set_WanConfiguration) also return it when the model is not
       NodraV7K8. */
    CONFYR_UNKNOWN_MODEL = 2,
    /* Generic exports: the modem address is not a dotted address (empty, beginning with '0',
       or holding anything but digits and dots). Every export: a modem address passed by the
       host is longer than 19 characters; it is refused rather than cut, since the cut name
       could reach another host. Nothing was sent. */
    CONFYR_INVALID_MODEM_ADDRESS = 8,
    /* The telnet connection to the modem cannot be made. */
    CONFYR_NO_CONNECTION = 9,
    /* The session's watchdog thread cannot be started. */
    CONFYR_WATCHDOG_NOT_STARTED = 10,
    /* The connection ended before the whole script had been played (the modem fell silent for
       10 s, closed the connection, or a single receive outlasted the watchdog). Lines already
       played stay in effect on the modem. */
    CONFYR_SESSION_ENDED = 11,
    /* A command line built from the arguments or the settings file (a long user name,
       password, ISP name, profile name or encapsulation) is longer than the 126 characters
       that the session sends in one line. The call is refused before the modem is touched:
       no line is ever cut and sent. */
    CONFYR_LINE_TOO_LONG = 12,
    /* GetTelluraInfo only: one of its pointers is null. Nothing was done. */
    CONFYR_INVALID_ARGUMENT = 13,
    /* The library could not complete the call for want of memory or another internal
       failure; the modem may have been partly configured if a session was running. */
    CONFYR_INTERNAL_FAILURE = 14,
    /* A text that would be sent to the modem holds a control byte (a byte below 32, such as a
       carriage return or a line feed, or the byte 127): the PPP user name or password, ISP
       name, profile, connection type, encapsulation or authentication, or the telnet login
       name or password, from the arguments or the settings file. Such a byte would split the
       line into several modem commands. The call is refused before the modem is touched.
       (Bytes from 128 to 255 are ordinary characters; 255 is sent doubled, as telnet wants.) */
    CONFYR_CONTROL_BYTE = 15
};

/* Capacities, terminator included, that the caller of GetTelluraInfo must provide. */
#define CONFYR_SSID_CAPACITY 56
#define CONFYR_WEP_KEY_CAPACITY 200
#define CONFYR_WPA_PASSWORD_CAPACITY 200

/*
 * String objects
 * --------------
 * The four exports whose names begin "Set" without an underscore take every text as a
 * ConfyrString: a pointer-sized handle to a reference-counted, immutable text. Passing one is
 * passing it by value: each argument hands one reference to the library, which drops it before
 * the call returns, on every path. A host that wants to keep its string after the call takes
 * an extra reference first (ConfyrStringAddRef) or passes ConfyrStringCopy(s).
 *
 * The object carries its own release function, set by the helper that created it. The library
 * only ever drops a reference through that pointer, so the memory is always freed by the
 * runtime that allocated it: a library with its own C runtime never frees what the host's
 * runtime allocated. A null ConfyrString stands for the empty text.
 *
 * The helpers below are header-only; they are compiled into the host. Reference counts are
 * changed atomically with compilers that offer the __atomic built-ins (GCC, Clang), plainly
 * with others: share a string between threads only with such a compiler.
 */
typedef struct ConfyrStringObject {
    /* Drops one reference and frees the object when none is left; set by its creator. */
    void (*release)(struct ConfyrStringObject* self);
    long references; /* references still held */
    size_t length;   /* characters in text, terminator not counted */
    char text[1];    /* the text and its terminator; the object is allocated larger */
} ConfyrStringObject;

typedef ConfyrStringObject* ConfyrString;

/* Compile-time checks of the layout, kept where the compiler has them (C11, C++11); an older
   compiler checks them through an array whose size turns negative when a check fails. */
#if defined(__cplusplus) && __cplusplus >= 201103L
#define CONFYR_STATIC_ASSERT(check, text) static_assert(check, text)
#elif !defined(__cplusplus) && defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define CONFYR_STATIC_ASSERT(check, text) _Static_assert(check, text)
#else
#define CONFYR_STATIC_ASSERT_NAME2_(line) CONFYR_layout_check_##line
#define CONFYR_STATIC_ASSERT_NAME_(line) CONFYR_STATIC_ASSERT_NAME2_(line)
#define CONFYR_STATIC_ASSERT(check, text) \
    typedef char CONFYR_STATIC_ASSERT_NAME_(__LINE__)[(check) ? 1 : -1]
#endif
CONFYR_STATIC_ASSERT(sizeof(ConfyrString) == sizeof(void*), "a string object is one pointer");
CONFYR_STATIC_ASSERT(offsetof(ConfyrStringObject, release) == 0, "the release function is first");

/* The helpers are inline where the language has the word (C99, C++), through the compiler's own
   spelling in C89 (GCC, Clang, Microsoft C), and plain static functions elsewhere. */
#if defined(__cplusplus) || (defined(__STDC_VERSION__) && __STDC_VERSION__ >= 199901L)
#define CONFYR_INLINE static inline
#elif defined(__GNUC__) || defined(__clang__)
#define CONFYR_INLINE static __inline__
#elif defined(_MSC_VER)
#define CONFYR_INLINE static __inline
#else
#define CONFYR_INLINE static
#endif

CONFYR_INLINE long ConfyrStringAdjust_(ConfyrString s, long delta) {
#if defined(__GNUC__) || defined(__clang__)
    return __atomic_add_fetch(&s->references, delta, __ATOMIC_ACQ_REL);
#else
    s->references += delta;
    return s->references;
#endif
}

/* The release function of strings made by ConfyrStringCreate; lives in the host. */
CONFYR_INLINE void ConfyrStringReleaseHeap_(ConfyrString s) {
    if (s != NULL && ConfyrStringAdjust_(s, -1) == 0) free(s);
}

/* A new string object holding a copy of `text` (null: empty), with one reference; null when
   memory is short. */
CONFYR_INLINE ConfyrString ConfyrStringCreate(const char* text) {
    size_t length = 0;
    ConfyrString s;
    if (text != NULL) length = strlen(text);
    /* text[1] already holds the terminator; never less than the whole record. */
    s = (ConfyrString)malloc(sizeof(ConfyrStringObject) + length);
    if (s == NULL) return NULL;
    s->release = ConfyrStringReleaseHeap_;
    s->references = 1;
    s->length = length;
    if (length != 0) memcpy(s->text, text, length);
    s->text[length] = '\0';
    return s;
}

/* Takes one more reference; returns `s`. */
CONFYR_INLINE ConfyrString ConfyrStringAddRef(ConfyrString s) {
    if (s != NULL) ConfyrStringAdjust_(s, 1);
    return s;
}

/* The same text as another reference: what passing a string by value hands over. */
CONFYR_INLINE ConfyrString ConfyrStringCopy(ConfyrString s) {
    return ConfyrStringAddRef(s);
}

/* Drops one reference through the object's own release function. */
CONFYR_INLINE void ConfyrStringRelease(ConfyrString s) {
    if (s != NULL && s->release != NULL) s->release(s);
}

/* The text of `s`; "" for null. */
CONFYR_INLINE const char* ConfyrStringText(ConfyrString s) {
    return s != NULL ? s->text : "";
}

/*
 * Information query
 * -----------------
 * GetTelluraInfo reads the modem's wireless settings over its telnet command line ("wlan",
 * "status", "wpa", "status") and copies them into the caller's buffers:
 *   modemAddress   dotted address or host name of the modem; always used, even when empty
 *                  (the settings file's IpAddress is never used by this call)
 *   settingsPath   full path of the kit's settings file
 *   ssid           receives the SSID; at least CONFYR_SSID_CAPACITY bytes
 *   wepKey1        receives WEP key 1 without its blanks; at least CONFYR_WEP_KEY_CAPACITY bytes
 *   wpaPassword    receives the WPA password, empty when WPA is not enabled; at least
 *                  CONFYR_WPA_PASSWORD_CAPACITY bytes
 * Longer values are cut to the capacities. No pointer may be null (CONFYR_INVALID_ARGUMENT).
 * Results 1, 2, 8, 12, 13, 15 leave the buffers untouched; every other result writes all
 * three (empty texts, or what had been read before a session broke off). The answer to each
 * command is read whole, up to the prompt that follows it, however the connection cut it.
 */
int GetTelluraInfo(const char* modemAddress, const char* settingsPath, char* ssid, char* wepKey1,
                   char* wpaPassword);

/*
 * Generic configuration (model NodraV7K8 only)
 * --------------------------------------------
 * Sets the PPPoE user name and password and restarts PPPoE; with `save` also leaves the
 * configuration menu and saves. Arguments:
 *   protocol, encapsulation, ipProvisioning, vpi, vci (decimal texts), ipAddress, ipMask:
 *       stored like the settings file's values; no command line uses them
 *   modemAddress    replaces the file's IpAddress when not empty; must then be a dotted
 *                   address (CONFYR_INVALID_MODEM_ADDRESS)
 *   pppUser, pppPassword   replace the file's UserLogin, UserPassword when not empty
 *   telnetLogin, telnetPassword   when the login is not empty, both replace the file's Login
 *                   and Password (the password even when empty); each cut to 39 characters
 *   settingsPath    full path of the kit's settings file
 *   save            flag: exit and save after configuring
 * Returns 0, 1, 2, 8, 9, 10, 11, 12, 14 or 15.
 */
int SetWanConfiguration(ConfyrString protocol, ConfyrString encapsulation,
                        ConfyrString ipProvisioning, ConfyrString vpi, ConfyrString vci,
                        ConfyrString ipAddress, ConfyrString ipMask, ConfyrString modemAddress,
                        ConfyrString pppUser, ConfyrString pppPassword, ConfyrString telnetLogin,
                        ConfyrString telnetPassword, ConfyrString settingsPath, int save);
/* As SetWanConfiguration, with plain texts; a null pointer counts as an empty text. */
int Set_WanConfiguration(const char* protocol, const char* encapsulation,
                         const char* ipProvisioning, const char* vpi, const char* vci,
                         const char* ipAddress, const char* ipMask, const char* modemAddress,
                         const char* pppUser, const char* pppPassword, const char* telnetLogin,
                         const char* telnetPassword, const char* settingsPath, int save);

/*
 * NL configuration
 * ----------------
 * For a named ISP: clears the old connections and circuits, adds the ISP's ATM circuit ("QRT"
 * 8/48, "ZUNDIX" 0/35, any other 8/35; names compared without regard to case) with a PPPoA
 * connection using PAP (for "ULL" a 1483 MER interface instead), saves and reboots the modem.
 *   pppUser, pppPassword   sent as given, even when empty
 *   unused                 ignored
 *   modemAddress           replaces the file's IpAddress when not empty
 *   ispName                the ISP, also sent as given in "mirgull <name>"
 *   settingsPath           full path of the kit's settings file
 * Returns 0, 1, 2, 8, 9, 10, 11, 12, 14 or 15.
 */
int SetV7K8NLWanConfiguration(ConfyrString pppUser, ConfyrString pppPassword, ConfyrString unused,
                              ConfyrString modemAddress, ConfyrString ispName,
                              ConfyrString settingsPath);
/* As SetV7K8NLWanConfiguration, with plain texts; a null pointer counts as an empty text. */
int Set_V7K8NLWanConfiguration(const char* pppUser, const char* pppPassword, const char* unused,
                               const char* modemAddress, const char* ispName,
                               const char* settingsPath);

/*
 * PO configuration
 * ----------------
 * Rebuilds circuit 0/35 with a PPPoA connection using CHAP, starts it and saves.
 *   pppUser, pppPassword   sent as given, even when empty
 *   modemAddress           replaces the file's IpAddress when not empty
 *   settingsPath           full path of the kit's settings file
 * Returns 0, 1, 2, 8, 9, 10, 11, 12, 14 or 15.
 */
int SetV7K8POWanConfiguration(ConfyrString pppUser, ConfyrString pppPassword,
                              ConfyrString modemAddress, ConfyrString settingsPath);
/* As SetV7K8POWanConfiguration, with plain texts; a null pointer counts as an empty text. */
int Set_V7K8POWanConfiguration(const char* pppUser, const char* pppPassword,
                               const char* modemAddress, const char* settingsPath);

/*
 * Standard configuration
 * ----------------------
 * With a country/ISP profile: applies the modem's own profile and connection type and reboots.
 * Otherwise sets up PPPoA (when the protocol is "pppoa" in any case) or PPPoE: on a new
 * circuit when vpi or vci is not 0, else on the existing one; then saves.
 *   pppUser, pppPassword   replace the file's UserLogin, UserPassword when not empty; sent as
 *                          given on a new circuit, the resulting values on the existing one
 *   modemAddress           replaces the file's IpAddress when not empty
 *   settingsPath           full path of the kit's settings file
 *   connectionType         sent with a profile
 *   countryIsp             the profile; not empty selects it
 *   vpi, vci               always replace the file's values, zero included
 *   protocol, encapsulation   replace the file's Protocol, Encaps when not empty
 *   authentication         sent on a new circuit; "CHAP" when empty
 * Returns 0, 1, 2, 8, 9, 10, 11, 12, 14 or 15.
 */
int SetV7K8StandardWanConfiguration(ConfyrString pppUser, ConfyrString pppPassword,
                                    ConfyrString modemAddress, ConfyrString settingsPath,
                                    ConfyrString connectionType, ConfyrString countryIsp, int vpi,
                                    int vci, ConfyrString protocol, ConfyrString encapsulation,
                                    ConfyrString authentication);
/* As SetV7K8StandardWanConfiguration, with plain texts; a null pointer counts as empty. */
int Set_V7K8StandardWanConfiguration(const char* pppUser, const char* pppPassword,
                                     const char* modemAddress, const char* settingsPath,
                                     const char* connectionType, const char* countryIsp, int vpi,
                                     int vci, const char* protocol, const char* encapsulation,
                                     const char* authentication);

/* Function types for hosts that look the exports up by name. */
typedef int (*GetTelluraInfoFn)(const char*, const char*, char*, char*, char*);
typedef int (*SetWanConfigurationFn)(ConfyrString, ConfyrString, ConfyrString, ConfyrString,
                                     ConfyrString, ConfyrString, ConfyrString, ConfyrString,
                                     ConfyrString, ConfyrString, ConfyrString, ConfyrString,
                                     ConfyrString, int);
typedef int (*Set_WanConfigurationFn)(const char*, const char*, const char*, const char*,
                                      const char*, const char*, const char*, const char*,
                                      const char*, const char*, const char*, const char*,
                                      const char*, int);
typedef int (*SetV7K8NLWanConfigurationFn)(ConfyrString, ConfyrString, ConfyrString, ConfyrString,
                                           ConfyrString, ConfyrString);
typedef int (*Set_V7K8NLWanConfigurationFn)(const char*, const char*, const char*, const char*,
                                            const char*, const char*);
typedef int (*SetV7K8POWanConfigurationFn)(ConfyrString, ConfyrString, ConfyrString, ConfyrString);
typedef int (*Set_V7K8POWanConfigurationFn)(const char*, const char*, const char*, const char*);
typedef int (*SetV7K8StandardWanConfigurationFn)(ConfyrString, ConfyrString, ConfyrString,
                                                 ConfyrString, ConfyrString, ConfyrString, int, int,
                                                 ConfyrString, ConfyrString, ConfyrString);
typedef int (*Set_V7K8StandardWanConfigurationFn)(const char*, const char*, const char*,
                                                  const char*, const char*, const char*, int, int,
                                                  const char*, const char*, const char*);

#ifdef __cplusplus
}
#endif

#endif /* CONFYR_H */
