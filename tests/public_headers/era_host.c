/* A host program as the era's compilers build it: C89 or C++98, no <stdint.h>, no inline.
   It includes every public header, names every export through the headers' function-pointer
   types, uses the string helpers and reads the record layouts. Built by the tests with
   -std=c89 -pedantic and -std=c++98 -pedantic, warnings as errors. */
#include "confyr.h"
#include "sensat.h"
#include "tallyr.h"

/* What a host keeps after GetProcAddress or dlsym. */
struct KitExports {
    SensatFn sensat;
    GetEthCardListFn getEthCardList;
    SetTelnetParamFn setTelnetParam;
    StartMonitoringFn startMonitoring;
    GetCpeStatusFn getCpeStatus;
    GetCpeStatusCycleFn getCpeStatusCycle;
    StopMonitoringFn stopMonitoring;
    GetTelluraInfoFn getTelluraInfo;
    Set_V7K8POWanConfigurationFn setPo;
    SetV7K8POWanConfigurationFn setPoStrings;
};

int EraHostCheck(struct KitExports* exports) {
    MonitorStatus status;
    char display[SENSAT_DISPLAY_NAME_SIZE];
    char index[SENSAT_INDEX_SIZE];
    char device[SENSAT_DEVICE_ID_SIZE];
    EthCardEntry entry;
    ConfyrString user;
    ConfyrString copy;
    int checks = 0;
    entry.displayName = display;
    entry.index = index;
    entry.deviceId = device;
    user = ConfyrStringCreate("bob@isp");
    copy = ConfyrStringCopy(user);
    if (copy == user && ConfyrStringText(copy)[0] == 'b') ++checks;
    ConfyrStringRelease(copy);
    ConfyrStringRelease(user);
    if (sizeof status == 344 && sizeof status.pppoeInterface3 == 20) ++checks;
    if (entry.index == index && exports != 0) ++checks;
    if (exports != 0 && exports->getCpeStatus != 0 && exports->getCpeStatus(&status) == TALLYR_OK)
        ++checks;
    return checks + SENSAT_SWITCH_FAILED + CONFYR_OK;
}
