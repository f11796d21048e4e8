/* Public C interface of Tallyr, the line monitoring library: four exports and the status record,
   and one further export that tells which monitoring cycle a record comes from. */
#ifndef TALLYR_H
#define TALLYR_H

#ifdef __cplusplus
extern "C" {
#endif

/* The status record that GetCpeStatus fills: 344 bytes, read by the host at these offsets.
   Every field is an 8-bit text ending in a NUL byte; bytes after the NUL are undefined.
   Numbers are decimal texts as the modem writes them: rates in kbit/s, attenuation in dB,
   counters as totals counted by the modem (they go back to 0 when the modem resets them).
   A field the report did not hold is empty.

   The monitoring cycle: the ADSL line report ("mon"), the PPPoA and the PPPoE connection
   lists, then a pause of 3 s; the record is published at the end of every cycle, so a new
   record comes every 3 s plus the time the modem takes to answer the three commands.

   PPP states (pppoaState, pppoeState): the word the modem writes in brackets for profile 0,
   as it writes it: "CONNECTED", "CONNECTING" or "IDLE" from the Nodra; "DOWN" when the
   brackets are empty; "NOTCONFIGURED" when the list holds no profile 0. Another word of the
   modem is passed on as it is (at most 19 bytes). */
typedef struct MonitorStatus {
    char adslState[20];       /* "UP" when the report says its monitoring succeeded, else "DOWN" */
    char adslMode[20];        /* ADSL mode as the modem names it */
    char upstream[20];        /* upstream rate, kbit/s */
    char downstream[20];      /* downstream rate, kbit/s */
    char attenuation[20];     /* line attenuation, dB */
    char reserved[20];        /* always empty */
    char hecCounter[20];      /* HEC error counter */
    char crcCounter[20];      /* CRC error counter */
    char pppoaState[20];      /* state of PPPoA profile 0: see PPP states above */
    char pppoaRestart1[6];    /* first restart-time value of the PPPoA profile */
    char pppoaRestart2[6];    /* second restart-time value */
    char pppoaInterface1[20]; /* first interface value of the PPPoA profile */
    char pppoaInterface2[20];
    char pppoaInterface3[20];
    char pppoeState[20]; /* state of PPPoE profile 0: see PPP states above */
    char pppoeRestart1[6];
    char pppoeRestart2[6];
    char pppoeInterface1[20];
    char pppoeInterface2[20];
    char pppoeInterface3[20];
} MonitorStatus;

/* Results, the same list for every export. */
enum TallyrResult {
    TALLYR_OK = 0,               /* done / started / monitoring runs */
    TALLYR_NO_SETTINGS_FILE = 1, /* the settings file cannot be opened; nothing changed */
    TALLYR_NO_SETTINGS = 7,      /* StartMonitoring before any successful SetTelnetParam */
    /* Settings taken, but the address is not a dotted address (or is longer than 19 characters:
       then it is not kept). */
    TALLYR_ADDRESS_INVALID = 8,
    /* Results of a monitoring session, as GetCpeStatus returns them once monitoring has ended. */
    TALLYR_NO_CONNECTION = 9, /* the address does not resolve or the connection fails */
    /* StartMonitoring: already running, or no thread started; GetCpeStatus: the session's
       watchdog did not start. */
    TALLYR_ALREADY_RUNNING = 10,
    TALLYR_SESSION_ENDED = 11, /* a connected session ended (also after StopMonitoring) */
    /* GetCpeStatus only: the status lock could not be taken within 5000 ms; record untouched. */
    TALLYR_STATUS_BUSY = 13,
    /* The telnet login name or password that the modem asks for holds a control byte (a byte
       below 32, such as a carriage return or a line feed, or the byte 127), which would split it
       into several modem commands: the session was refused before connecting. */
    TALLYR_CONTROL_BYTE = 15
};

/* How the library behaves where the host might wonder:
   - The exports may be called from any thread. StartMonitoring and StopMonitoring of different
     threads take turns; GetCpeStatus never waits for them.
   - SetTelnetParam while monitoring runs is taken for the next StartMonitoring; the running
     session keeps the settings it started with.
   - A connection attempt gives up after 10 s. StopMonitoring reaches a session that is still
     connecting (the attempt ends at once; GetCpeStatus then returns 11) or has not begun. A
     stop shuts the connection first: nothing more is sent to the modem once it was asked, and
     a stop during the pause between two cycles ends the pause at once.
   - Each report is tied to the command that asked for it. An echo is a line holding nothing
     but the command, at a line start or right after a prompt; a modem that does not echo works
     on its prompts alone, also when its prompt names the command group ("Nodra/adsl> "). Once
     the modem has echoed (as the Nodra does), a prompt that comes before the echo of the
     command sent last (an unsolicited message redrawn with the prompt) is skipped, and the
     cycle in which it came is not published; the next cycle is. Such a prompt before the first
     echo is found out by the echo that follows it: the dialogue falls back in step, and that
     cycle is not published either. A cycle is published once the answer to its last command
     ("home", right after the PPPoE report) has come in step, so a stray prompt inside the last
     report cannot publish it cut short. A report longer than 39 999 bytes loses its cut last
     line rather than publish a cut value. A tab counts as a blank in the reports.
   - Unloading while monitoring runs: on Linux the library's unloading ends the session and
     waits for the thread's end (it waits on nothing that needs the loader), so no code of the
     library runs after it is unloaded. The stop reaches every wait of the session at once;
     the unloading waits at most 20 steps of 1000 ms all the same, so it never hangs the host
     (only a wait the stop cannot reach, such as a host-name look-up that the system's resolver
     holds, could outlast it; call StopMonitoring first). On Windows a running
     monitoring thread holds a reference to Tallyr.dll, so FreeLibrary returns at once and the
     library stays loaded until the session ends (call StopMonitoring first to end it); the
     thread releases the library with its very last call, and DllMain never waits for it.
   - A status lock that cannot be taken within 5000 ms never yields a half-copied record: the
     monitoring thread skips that cycle's publication, GetCpeStatus returns TALLYR_STATUS_BUSY,
     StartMonitoring returns 10 without starting. */

/* Reads the section "Telnet" of the settings file at `settingsPath`; a non-null `address`,
   `login` or `password` then replaces the file's value (an empty text empties it).
   Returns 0, 1 (file cannot be opened, nothing changed) or 8 (taken, but the address is not a
   dotted address; monitoring may still start, a host name is looked up).
   Note: 8 is no failure for a host name. The settings are kept, and StartMonitoring with a
   host name that resolves ("modem.lan") monitors as with a dotted address; only an address
   longer than 19 characters is not kept.
   Call it before StartMonitoring, not while monitoring runs. */
int SetTelnetParam(const char* settingsPath, const char* address, const char* login,
                   const char* password);

/* Starts the monitoring thread and clears the published record.
   Returns 0 started, 7 no settings yet, 10 already running (the record is cleared all the
   same) or the thread could not be started. */
int StartMonitoring(void);

/* Copies the latest published status into `status` (344 bytes, owned by the caller).
   While monitoring runs: returns 0 and fills the record (all empty texts until the first cycle
   has completed). Otherwise returns the result of the last monitoring session (0 before any,
   9, 10, 11 or 15) and leaves the record untouched. A null `status` is never written.
   Note: after the host's own StopMonitoring this returns 11, as for a session the modem ended:
   the host that stopped knows why; 11 does not mean the modem failed then. */
int GetCpeStatus(MonitorStatus* status);

/* Ends monitoring: closes the session and waits for the thread, about 2 s usually, at most
   about 22 s. Returns 0 when monitoring is not (or no longer) running, 1 when the thread still
   runs after the wait. Returns 0 at once when nothing runs. GetCpeStatus answers 11 after it. */
unsigned char StopMonitoring(void);

/* Addition to the four exports above, for hosts that act once per monitoring cycle.
   Does what GetCpeStatus does and, whenever it fills `status`, also stores in `*cycle` the
   number of the monitoring cycle that published that record: cycles are counted as they
   complete, 1 for the first cycle after StartMonitoring (0 while no cycle has completed yet,
   the record then being all empty texts). The record and its number are copied under the
   same lock, so they always belong together. A cycle whose publication was skipped (status
   lock busy, or a cycle the modem put out of step) still counts, so it leaves a gap in the
   numbers. Within one monitoring session the number never goes down: a refused second
   StartMonitoring (10) clears the record, as it always did, but keeps the number of the last
   published cycle until the next one is published. A null `cycle` is never written; the result
   is that of GetCpeStatus. A host that loads an older Tallyr finds no such export and may fall
   back to GetCpeStatus. */
int GetCpeStatusCycle(MonitorStatus* status, unsigned long* cycle);

/* Function types for hosts that look the exports up by name (GetProcAddress, dlsym). The
   exports use the C calling convention; StopMonitoring answers in one byte. */
typedef int (*SetTelnetParamFn)(const char*, const char*, const char*, const char*);
typedef int (*StartMonitoringFn)(void);
typedef int (*GetCpeStatusFn)(MonitorStatus*);
typedef unsigned char (*StopMonitoringFn)(void);
typedef int (*GetCpeStatusCycleFn)(MonitorStatus*, unsigned long*);

#ifdef __cplusplus
}
#endif

/* The layout is part of the interface: the host reads the bytes at these offsets. */
/* Compile-time checks of the layout, kept where the compiler has them (C11, C++11); an older
   compiler checks them through an array whose size turns negative when a check fails. */
#if defined(__cplusplus) && __cplusplus >= 201103L
#define TALLYR_STATIC_ASSERT(check, text) static_assert(check, text)
#elif !defined(__cplusplus) && defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define TALLYR_STATIC_ASSERT(check, text) _Static_assert(check, text)
#else
#define TALLYR_STATIC_ASSERT_NAME2_(line) TALLYR_layout_check_##line
#define TALLYR_STATIC_ASSERT_NAME_(line) TALLYR_STATIC_ASSERT_NAME2_(line)
#define TALLYR_STATIC_ASSERT(check, text) \
    typedef char TALLYR_STATIC_ASSERT_NAME_(__LINE__)[(check) ? 1 : -1]
#endif
#include <stddef.h>
TALLYR_STATIC_ASSERT(sizeof(MonitorStatus) == 344, "MonitorStatus is 344 bytes");
TALLYR_STATIC_ASSERT(offsetof(MonitorStatus, adslState) == 0, "adslState");
TALLYR_STATIC_ASSERT(offsetof(MonitorStatus, adslMode) == 20, "adslMode");
TALLYR_STATIC_ASSERT(offsetof(MonitorStatus, upstream) == 40, "upstream");
TALLYR_STATIC_ASSERT(offsetof(MonitorStatus, downstream) == 60, "downstream");
TALLYR_STATIC_ASSERT(offsetof(MonitorStatus, attenuation) == 80, "attenuation");
TALLYR_STATIC_ASSERT(offsetof(MonitorStatus, reserved) == 100, "reserved");
TALLYR_STATIC_ASSERT(offsetof(MonitorStatus, hecCounter) == 120, "hecCounter");
TALLYR_STATIC_ASSERT(offsetof(MonitorStatus, crcCounter) == 140, "crcCounter");
TALLYR_STATIC_ASSERT(offsetof(MonitorStatus, pppoaState) == 160, "pppoaState");
TALLYR_STATIC_ASSERT(offsetof(MonitorStatus, pppoaRestart1) == 180, "pppoaRestart1");
TALLYR_STATIC_ASSERT(offsetof(MonitorStatus, pppoaRestart2) == 186, "pppoaRestart2");
TALLYR_STATIC_ASSERT(offsetof(MonitorStatus, pppoaInterface1) == 192, "pppoaInterface1");
TALLYR_STATIC_ASSERT(offsetof(MonitorStatus, pppoaInterface2) == 212, "pppoaInterface2");
TALLYR_STATIC_ASSERT(offsetof(MonitorStatus, pppoaInterface3) == 232, "pppoaInterface3");
TALLYR_STATIC_ASSERT(offsetof(MonitorStatus, pppoeState) == 252, "pppoeState");
TALLYR_STATIC_ASSERT(offsetof(MonitorStatus, pppoeRestart1) == 272, "pppoeRestart1");
TALLYR_STATIC_ASSERT(offsetof(MonitorStatus, pppoeRestart2) == 278, "pppoeRestart2");
TALLYR_STATIC_ASSERT(offsetof(MonitorStatus, pppoeInterface1) == 284, "pppoeInterface1");
TALLYR_STATIC_ASSERT(offsetof(MonitorStatus, pppoeInterface2) == 304, "pppoeInterface2");
TALLYR_STATIC_ASSERT(offsetof(MonitorStatus, pppoeInterface3) == 324, "pppoeInterface3");

#endif /* TALLYR_H */
