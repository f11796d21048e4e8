// Confyr's nine C exports: they only translate arguments, run one job and catch everything.
#include <cstring>
#include <new>
#include <string>

#include "confyr.h"
#include "wan_config/configuration_job.h"

namespace {

using wan_config::ConfigurationJob;

// Holds the one reference that a string argument hands to the library, and drops it through
// the object's own release function when the export returns, on every path.
class StringArgument {
  public:
    explicit StringArgument(ConfyrString s) noexcept : s_(s) {}
    ~StringArgument() { ConfyrStringRelease(s_); }
    // Copying is deleted because two holders of the same string would release its single reference
    // twice.
    StringArgument(const StringArgument&) = delete;
    StringArgument& operator=(const StringArgument&) = delete;
    // Building the std::string can throw, so the exports call this inside the Guarded lambda and
    // not while setting up the holders.
    std::string Text() const { return ConfyrStringText(s_); }

  private:
    ConfyrString s_;
};

std::string Text(const char* p) {
    // Constructing a std::string from a null pointer is undefined, so null becomes an empty text.
    // The argument code mostly treats empty as "not given" and then keeps the file's value.
    return p != nullptr ? std::string(p) : std::string();
}

// Only the low byte of a flag counts.
bool Flag(int value) {
    // For example, 0x100 counts as false and 0x101 as true; -1 has all low bits set and is true.
    return (value & 0xFF) != 0;
}

template <typename Job>
int Guarded(Job job) noexcept {
    // No C++ exception may cross the C boundary, and with noexcept an escaping one would terminate
    // the process. The job, its strings and its trace are built inside the callable, so failures
    // in their construction are turned into a result as well.
    try {
        return job();
    } catch (const std::bad_alloc&) {
        return CONFYR_INTERNAL_FAILURE;
    } catch (...) {
        return CONFYR_INTERNAL_FAILURE;
    }
}

int Generic(wan_config::GenericArguments args) {
    // The job is local to the call: settings, script and trace are gone when it returns, and
    // nothing carries over to the next export.
    ConfigurationJob job;
    return job.RunGeneric(args);
}
int Nl(const wan_config::NlArguments& args) {
    ConfigurationJob job;
    return job.RunNl(args);
}
int Po(const wan_config::PoArguments& args) {
    ConfigurationJob job;
    return job.RunPo(args);
}
int Standard(const wan_config::StandardArguments& args) {
    ConfigurationJob job;
    return job.RunStandard(args);
}

// The caller provides at least the field's capacity.
template <std::size_t N>
void CopyOut(char* out, const char (&field)[N]) {
    // N is deduced from the array, so the search cannot run past the field. With N = 4, a field
    // holding "ab" and a terminator gives n = 2; four characters without a terminator give n = 3,
    // and the last one is dropped. The terminator lands at out[3] at the latest, which is why the
    // caller's buffer needs N bytes.
    const void* nul = std::memchr(field, '\0', N);
    const std::size_t n = nul != nullptr ? static_cast<const char*>(nul) - field : N - 1;
    std::memcpy(out, field, n);
    out[n] = '\0';
}

}  // namespace

extern "C" int GetTelluraInfo(const char* modemAddress, const char* settingsPath, char* ssid,
                              char* wepKey1, char* wpaPassword) {
    // Tested before any job exists, so a null argument costs no file access and leaves all the
    // output buffers untouched.
    if (modemAddress == nullptr || settingsPath == nullptr || ssid == nullptr ||
        wepKey1 == nullptr || wpaPassword == nullptr) {
        return CONFYR_INVALID_ARGUMENT;
    }
    return Guarded([&] {
        ConfigurationJob job;
        wan_config::ModemInfo info;
        bool written = false;
        const int result = job.RunInfoQuery(modemAddress, settingsPath, &info, &written);
        // `written` decides, not the result: a session that ended with an error may still have
        // delivered values, while an early refusal must leave the caller's buffers as they were.
        if (written) {
            CopyOut(ssid, info.Ssid);
            CopyOut(wepKey1, info.WepKey1);
            CopyOut(wpaPassword, info.WpaPassword);
        }
        return result;
    });
}

extern "C" int SetWanConfiguration(ConfyrString protocol, ConfyrString encapsulation,
                                   ConfyrString ipProvisioning, ConfyrString vpi, ConfyrString vci,
                                   ConfyrString ipAddress, ConfyrString ipMask,
                                   ConfyrString modemAddress, ConfyrString pppUser,
                                   ConfyrString pppPassword, ConfyrString telnetLogin,
                                   ConfyrString telnetPassword, ConfyrString settingsPath,
                                   int save) {
    // The holders are built outside Guarded by a noexcept constructor, so each reference is
    // already owned before anything can throw. They are released after the job has finished, also
    // when Guarded caught an exception.
    StringArgument a1(protocol), a2(encapsulation), a3(ipProvisioning), a4(vpi), a5(vci),
        a6(ipAddress), a7(ipMask), a8(modemAddress), a9(pppUser), a10(pppPassword),
        a11(telnetLogin), a12(telnetPassword), a13(settingsPath);
    return Guarded([&] {
        // The braces fill GenericArguments by position. Thirteen neighbours are all strings, so
        // two swapped entries would still compile; keep this order equal to the field order.
        return Generic({a1.Text(), a2.Text(), a3.Text(), a4.Text(), a5.Text(), a6.Text(), a7.Text(),
                        a8.Text(), a9.Text(), a10.Text(), a11.Text(), a12.Text(), a13.Text(),
                        Flag(save)});
    });
}

extern "C" int Set_WanConfiguration(const char* protocol, const char* encapsulation,
                                    const char* ipProvisioning, const char* vpi, const char* vci,
                                    const char* ipAddress, const char* ipMask,
                                    const char* modemAddress, const char* pppUser,
                                    const char* pppPassword, const char* telnetLogin,
                                    const char* telnetPassword, const char* settingsPath,
                                    int save) {
    // Plain pointers carry no reference, so there are no holders here and the caller keeps its
    // buffers. The texts are copied before the job starts, and null arrives as empty.
    return Guarded([&] {
        return Generic({Text(protocol), Text(encapsulation), Text(ipProvisioning), Text(vpi),
                        Text(vci), Text(ipAddress), Text(ipMask), Text(modemAddress), Text(pppUser),
                        Text(pppPassword), Text(telnetLogin), Text(telnetPassword),
                        Text(settingsPath), Flag(save)});
    });
}

extern "C" int SetV7K8NLWanConfiguration(ConfyrString pppUser, ConfyrString pppPassword,
                                         ConfyrString unused, ConfyrString modemAddress,
                                         ConfyrString ispName, ConfyrString settingsPath) {
    // The third string has a holder too, although its parameter is named unused: its reference is
    // handed over like the others and has to be dropped.
    StringArgument a1(pppUser), a2(pppPassword), a3(unused), a4(modemAddress), a5(ispName),
        a6(settingsPath);
    return Guarded([&] {
        return Nl({a1.Text(), a2.Text(), a3.Text(), a4.Text(), a5.Text(), a6.Text()});
    });
}

extern "C" int Set_V7K8NLWanConfiguration(const char* pppUser, const char* pppPassword,
                                          const char* unused, const char* modemAddress,
                                          const char* ispName, const char* settingsPath) {
    return Guarded([&] {
        // Must list the values in the same order as the ConfyrString variant, so that both exports
        // run the same job.
        return Nl({Text(pppUser), Text(pppPassword), Text(unused), Text(modemAddress),
                   Text(ispName), Text(settingsPath)});
    });
}

extern "C" int SetV7K8POWanConfiguration(ConfyrString pppUser, ConfyrString pppPassword,
                                         ConfyrString modemAddress, ConfyrString settingsPath) {
    // The modem address is third here but fourth in the NL exports, so the holder numbers cannot
    // be carried from one to the other.
    StringArgument a1(pppUser), a2(pppPassword), a3(modemAddress), a4(settingsPath);
    return Guarded([&] { return Po({a1.Text(), a2.Text(), a3.Text(), a4.Text()}); });
}

extern "C" int Set_V7K8POWanConfiguration(const char* pppUser, const char* pppPassword,
                                          const char* modemAddress, const char* settingsPath) {
    return Guarded([&] {
        return Po({Text(pppUser), Text(pppPassword), Text(modemAddress), Text(settingsPath)});
    });
}

extern "C" int SetV7K8StandardWanConfiguration(ConfyrString pppUser, ConfyrString pppPassword,
                                               ConfyrString modemAddress, ConfyrString settingsPath,
                                               ConfyrString connectionType, ConfyrString countryIsp,
                                               int vpi, int vci, ConfyrString protocol,
                                               ConfyrString encapsulation,
                                               ConfyrString authentication) {
    // The numbers follow the argument positions; a7 and a8 are skipped because vpi and vci are
    // plain integers with nothing to release.
    StringArgument a1(pppUser), a2(pppPassword), a3(modemAddress), a4(settingsPath),
        a5(connectionType), a6(countryIsp), a9(protocol), a10(encapsulation), a11(authentication);
    return Guarded([&] {
        // vpi and vci have no "not given" value: 0 is passed on and replaces the file's number
        // like any other.
        return Standard({a1.Text(), a2.Text(), a3.Text(), a4.Text(), a5.Text(), a6.Text(), vpi, vci,
                         a9.Text(), a10.Text(), a11.Text()});
    });
}

extern "C" int Set_V7K8StandardWanConfiguration(const char* pppUser, const char* pppPassword,
                                                const char* modemAddress, const char* settingsPath,
                                                const char* connectionType, const char* countryIsp,
                                                int vpi, int vci, const char* protocol,
                                                const char* encapsulation,
                                                const char* authentication) {
    return Guarded([&] {
        // Null texts become empty and so keep the file's protocol, encapsulation and PPP values;
        // the two integers replace theirs regardless.
        return Standard({Text(pppUser), Text(pppPassword), Text(modemAddress), Text(settingsPath),
                         Text(connectionType), Text(countryIsp), vpi, vci, Text(protocol),
                         Text(encapsulation), Text(authentication)});
    });
}
