// The Windows 2000 and 95/98/Me paths of the Windows layer, forced on this system and compared
// with the calls they stand in for: the import slots' fallbacks, the string-table reader, the
// module's own handle, the 95/98/Me file calls.
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include "platform/env_vars.h"
#include "platform/os_info.h"
#include "platform/trace_file.h"
#include "platform/windows/compat/import_slots.h"
#include "platform/windows/older_windows.h"
#include "platform/windows/this_module.h"

namespace {

// The system's own function, looked up so that no slot stands between.
template <typename Fn>
Fn SystemFunction(const char* library, const char* name) {
    // GetModuleHandleA finds a library that is already loaded and takes no reference, so nothing
    // has to be freed. A name the library doesn't export comes back as null, which callers check
    // before the first call.
    FARPROC found = GetProcAddress(GetModuleHandleA(library), name);
    // The step through void* keeps GCC from warning about a cast between unlike function types.
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(found));
}

// A slot pointed elsewhere for one test, and put back after it.
template <typename Fn>
class SlotOverride {
  public:
    // saved_ is read from the slot before the body overwrites it, so it holds whatever was there,
    // resolved or not.
    SlotOverride(Fn* slot, Fn replacement) : slot_(slot), saved_(*slot) { *slot_ = replacement; }
    // Runs on an early return from a failed ASSERT too, so a forced fallback can't leak into the
    // next test.
    ~SlotOverride() { *slot_ = saved_; }
    // A copy would write the saved pointer back a second time, perhaps over a later override.
    SlotOverride(const SlotOverride&) = delete;
    SlotOverride& operator=(const SlotOverride&) = delete;

  private:
    // Not owned. The swap is a plain pointer write, so make it while no other thread calls through
    // the slot.
    Fn* slot_;
    Fn saved_;
};

// Removes its folder when it goes out of scope. Windows won't delete a file that is still open, so
// declare streams after the folder: they are then destroyed, and closed, before it.
class TempFolder {
  public:
    TempFolder() : path_(platform::MakeTemporaryFolder()) {}
    ~TempFolder() { platform::RemoveFolderTree(path_); }
    std::string File(const char* name) const { return path_ + "\\" + name; }
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

// A missing file, or a folder, reads as an empty string, just like an empty file. Binary mode
// keeps "\r\n" and zero bytes as they are on disk.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces what the file held. The unnamed stream is destroyed at the end of the statement, so the
// bytes are written and the file closed before this returns.
void WriteAll(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// --- The module's own handle -----------------------------------------------------------------

TEST(ThisModule, IsTheModuleThatHoldsTheCallingCode) {
    using FromAddressFn = BOOL(WINAPI*)(DWORD, LPCSTR, HMODULE*);
    const auto fromAddress = SystemFunction<FromAddressFn>("kernel32.dll", "GetModuleHandleExA");
    ASSERT_NE(fromAddress, nullptr);
    HMODULE expected = nullptr;
    // With FROM_ADDRESS the second argument is an address inside the wanted module, not a name;
    // ReadAll serves because it is compiled into this test. UNCHANGED_REFCOUNT means no
    // FreeLibrary is owed.
    ASSERT_TRUE(fromAddress(
        GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
        reinterpret_cast<LPCSTR>(&ReadAll), &expected));
    EXPECT_EQ(platform::ThisModule(), expected);
    // A null name gives the handle of the running program. The two agree as long as the platform
    // code is linked into that program; inside a DLL they would differ.
    EXPECT_EQ(platform::ThisModule(), GetModuleHandleA(nullptr));  // this test is a program
}

// --- The string table, read without LoadStringW --------------------------------------------

TEST(StringTable, ReadsWhatLoadStringWReadsInCodePage1252) {
    // String tables are stored in blocks of 16: id / 16 + 1 is the block and id % 16 the place in
    // it. So 15 is the last of block 1, 16 the first of block 2, 31 its last, and 65535 the last
    // place of block 4096.
    for (int id : {1, 2, 3, 4, 14, 15, 16, 17, 31, 32, 33, 34, 48, 4000, 65535}) {
        SCOPED_TRACE(id);
        wchar_t wide[256] = {0};
        // The result is 0 both for an id that isn't there and for an empty string, so the reader
        // must report false for either. A string of 256 characters or more would be cut to 255
        // here.
        const int length = LoadStringW(GetModuleHandleA(nullptr), static_cast<UINT>(id), wide, 256);
        std::string expected;
        if (length > 0) {
            char bytes[512] = {0};
            // The length is passed, so no terminator is converted or counted and n is the exact
            // size. Code page 1252 uses one byte a character, so at most 255 of the 512 bytes are
            // filled.
            const int n =
                WideCharToMultiByte(1252, 0, wide, length, bytes, sizeof bytes, nullptr, nullptr);
            expected.assign(bytes, static_cast<std::size_t>(n));
        }
        // A reader that reports success without writing anything leaves this text behind and fails
        // the comparison below.
        std::string text = "untouched";
        const bool found = platform::LoadStringResource(id, &text);
        EXPECT_EQ(found, length > 0);
        if (found) {
            EXPECT_EQ(text, expected);
        }
    }
    std::string text;
    // Fixed texts, so that the reader is also checked without LoadStringW. The byte 0x80 is the
    // euro sign in code page 1252 but not in Latin-1, so simply cutting U+20AC to its low byte,
    // 0xAC, would fail here.
    ASSERT_TRUE(platform::LoadStringResource(2, &text));
    EXPECT_EQ(text, "caf\xe9 \x80 5");
    ASSERT_TRUE(platform::LoadStringResource(16, &text));
    EXPECT_EQ(text, "first of the second block");
    // Cut to 16 bits, -1 would turn into 65535, an id that the loop above asks for as well; it has
    // to be refused instead.
    EXPECT_FALSE(platform::LoadStringResource(-1, &text));
    EXPECT_FALSE(platform::LoadStringResource(65536 + 1, &text));  // not id 1 again
}

// --- Vectored exception handlers -------------------------------------------------------------

LONG WINAPI PassOn(PEXCEPTION_POINTERS) {
    // Lets the search go on to other handlers, so an exception raised while this one is registered
    // is treated as if it weren't there.
    return EXCEPTION_CONTINUE_SEARCH;
}

TEST(VectoredHandlerSlots, ResolveToTheSystemsFunctionsWhereTheSystemHasThem) {
    // A call through each slot resolves it; an unknown handle is refused by both.
    EXPECT_EQ(kit_remove_vectored_handler_slot(nullptr), 0u);
    const auto add = SystemFunction<AddHandlerFn>("kernel32.dll", "AddVectoredExceptionHandler");
    const auto remove =
        SystemFunction<RemoveHandlerFn>("kernel32.dll", "RemoveVectoredExceptionHandler");
    ASSERT_NE(add, nullptr) << "this test needs a system that has vectored handlers";
    // Compared after the call above, since it is that call which puts the system's address into
    // the slot.
    EXPECT_EQ(reinterpret_cast<void*>(kit_remove_vectored_handler_slot),
              reinterpret_cast<void*>(remove));
    // The 0 puts the handler at the end of the list, behind those already registered.
    const PVOID handle = kit_add_vectored_handler_slot(0, PassOn);
    EXPECT_EQ(reinterpret_cast<void*>(kit_add_vectored_handler_slot), reinterpret_cast<void*>(add));
    ASSERT_NE(handle, nullptr);
    // Nonzero means removed. This also takes PassOn out again, so it isn't left registered for
    // later tests.
    EXPECT_NE(kit_remove_vectored_handler_slot(handle), 0u);
}

TEST(VectoredHandlerSlots, FallbackRegistersNothingAndSaysSoAsTheRealCallsDoOnFailure) {
    // Clears what an earlier call left, so the code read below must have been set by the fallback.
    SetLastError(0);
    EXPECT_EQ(kit_add_vectored_handler_fallback(1, PassOn), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CALL_NOT_IMPLEMENTED));
    // Removing what was never added: 0 from both.
    const auto remove =
        SystemFunction<RemoveHandlerFn>("kernel32.dll", "RemoveVectoredExceptionHandler");
    // The address of a local variable stands for a handle that no registration gave out.
    int unknown = 0;
    EXPECT_EQ(kit_remove_vectored_handler_fallback(&unknown), remove(&unknown));
    EXPECT_EQ(kit_remove_vectored_handler_fallback(nullptr), 0u);
}

// --- TryEnterCriticalSection -----------------------------------------------------------------

// What a TryEnterCriticalSection gives on a free lock and on one the caller holds, and whether
// another thread then finds it held.
struct TryEnterOutcome {
    // The fields follow the order of the steps in RunTryEnter: after the first try, after the
    // second, then after each of the two leaves.
    BOOL onFree;
    bool heldForOthers;
    BOOL again;
    bool heldAfterOneLeave;
    bool freeAfterBothLeaves;
};

// Passed to the probing thread by address. It lives on the stack of TakenByAnotherThread, which
// waits for the thread to end, so the pointer stays valid and took can be read without a lock.
struct Probe {
    CRITICAL_SECTION* section;
    TryEnterFn realTry;
    BOOL took;
};

DWORD WINAPI ProbeLock(LPVOID parameter) {
    auto* probe = static_cast<Probe*>(parameter);
    probe->took = probe->realTry(probe->section);
    // Leaves only what it took: leaving a section the thread doesn't own would damage its count,
    // and ending while owning it would keep it locked for good.
    if (probe->took) LeaveCriticalSection(probe->section);
    return 0;
}

// The question needs a second thread, because a critical section lets its owner in again: a try on
// the calling thread would succeed even while the lock is held.
bool TakenByAnotherThread(CRITICAL_SECTION* section, TryEnterFn realTry) {
    Probe probe{section, realTry, FALSE};
    // Started directly through the system, since joining a std::thread goes through the
    // handle-information slot that other tests replace.
    HANDLE thread = CreateThread(nullptr, 0, ProbeLock, &probe, 0, nullptr);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    return probe.took == FALSE;
}

// Ownership is counted: the first try makes it 1, the second 2, one leave brings it back to 1,
// still held, and the next to 0, free. The probes use realTry in both runs, so the function under
// test doesn't judge itself.
TryEnterOutcome RunTryEnter(TryEnterFn tryEnter, TryEnterFn realTry) {
    CRITICAL_SECTION section;
    InitializeCriticalSection(&section);
    TryEnterOutcome out{};
    out.onFree = tryEnter(&section);
    out.heldForOthers = TakenByAnotherThread(&section, realTry);
    out.again = tryEnter(&section);
    LeaveCriticalSection(&section);
    out.heldAfterOneLeave = TakenByAnotherThread(&section, realTry);
    LeaveCriticalSection(&section);
    out.freeAfterBothLeaves = !TakenByAnotherThread(&section, realTry);
    DeleteCriticalSection(&section);
    return out;
}

TEST(TryEnterCriticalSectionFallback, GivesWhatTheRealCallGivesOnAFreeAndAnOwnLock) {
    const auto real = SystemFunction<TryEnterFn>("kernel32.dll", "TryEnterCriticalSection");
    ASSERT_NE(real, nullptr);
    const TryEnterOutcome expected = RunTryEnter(real, real);
    const TryEnterOutcome fallback = RunTryEnter(kit_try_enter_critical_section_fallback, real);
    // Checks the reference run by itself; otherwise two runs that failed alike would pass the
    // comparisons below.
    EXPECT_TRUE(expected.onFree && expected.heldForOthers && expected.again &&
                expected.heldAfterOneLeave && expected.freeAfterBothLeaves);
    EXPECT_EQ(fallback.onFree, expected.onFree);
    EXPECT_EQ(fallback.heldForOthers, expected.heldForOthers);
    EXPECT_EQ(fallback.again, expected.again);
    EXPECT_EQ(fallback.heldAfterOneLeave, expected.heldAfterOneLeave);
    EXPECT_EQ(fallback.freeAfterBothLeaves, expected.freeAfterBothLeaves);
}

// Global because a slot holds a bare function pointer, which can't carry state, and atomic because
// the runtime may call from more than one thread.
std::atomic<int> tryEnterCalls{0};

BOOL WINAPI CountedFallbackTryEnter(LPCRITICAL_SECTION section) {
    ++tryEnterCalls;
    return kit_try_enter_critical_section_fallback(section);
}

TEST(TryEnterCriticalSectionSlot, TheThreadRuntimeCallsThroughItAndWorksWithTheFallback) {
    // Forced before the condition variable exists and undone after it is gone, so both its use and
    // its destruction run with the fallback.
    SlotOverride<TryEnterFn> forced(&kit_try_enter_critical_section_slot, CountedFallbackTryEnter);
    tryEnterCalls = 0;
    {
        // A condition variable that has been waited on, then destroyed: the runtime's destroy
        // tries its inner lock.
        std::mutex mutex;
        std::condition_variable ready;
        // Declared last, so it is destroyed first: the mutex is released before the condition
        // variable is destroyed.
        std::unique_lock<std::mutex> lock(mutex);
        ready.wait_for(lock, std::chrono::milliseconds(1));
        ready.notify_all();
    }
    // Only "at least once" is asked for, as the number of tries is the runtime's own affair.
    EXPECT_GT(tryEnterCalls.load(), 0);
}

// --- GetHandleInformation ------------------------------------------------------------------

TEST(HandleInformationFallback, GivesWhatTheRealCallGivesForALiveAndAClosedHandle) {
    const auto real = SystemFunction<HandleInfoFn>("kernel32.dll", "GetHandleInformation");
    ASSERT_NE(real, nullptr);
    HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(event, nullptr);
    // Two different fillers: a fallback that returns TRUE but forgets to store the flags leaves
    // 77, which can't match what the real call wrote or the 99 it started from.
    DWORD expectedFlags = 99;
    DWORD flags = 77;
    const BOOL expected = real(event, &expectedFlags);
    EXPECT_EQ(kit_handle_information_fallback(event, &flags), expected);
    EXPECT_TRUE(expected);
    EXPECT_EQ(flags, expectedFlags);
    CloseHandle(event);
    // The same value, now closed.
    SetLastError(0);
    // Relies on no other thread opening a handle in between, as Windows may give a closed handle's
    // value out again.
    const BOOL expectedClosed = real(event, &expectedFlags);
    const DWORD expectedError = GetLastError();
    // Cleared again, or the error left by the real call would pass for the fallback's.
    SetLastError(0);
    EXPECT_EQ(kit_handle_information_fallback(event, &flags), expectedClosed);
    EXPECT_EQ(GetLastError(), expectedError);
    EXPECT_FALSE(expectedClosed);
}

std::atomic<int> handleInfoCalls{0};

BOOL WINAPI CountedFallbackHandleInfo(HANDLE handle, LPDWORD flags) {
    ++handleInfoCalls;
    return kit_handle_information_fallback(handle, flags);
}

TEST(HandleInformationSlot, ThreadJoinsCallThroughItAndWorkWithTheFallback) {
    // In place before the thread starts and until after the join, so the runtime's check of the
    // thread handle reaches the counting wrapper.
    SlotOverride<HandleInfoFn> forced(&kit_handle_information_slot, CountedFallbackHandleInfo);
    handleInfoCalls = 0;
    std::atomic<bool> ran{false};
    std::thread worker([&ran] { ran = true; });
    worker.join();  // throws where the runtime finds the handle invalid
    EXPECT_TRUE(ran.load());
    EXPECT_GT(handleInfoCalls.load(), 0);
}

// --- _fstat64 --------------------------------------------------------------------------------

TEST(Fstat64Fallback, GivesTheRecordTheRealCallGives) {
    const auto real = SystemFunction<Fstat64Fn>("msvcrt.dll", "_fstat64");
    ASSERT_NE(real, nullptr);
    TempFolder folder;
    const std::string path = folder.File("ten.bin");
    WriteAll(path, "0123456789");
    const int fd = _open(path.c_str(), _O_RDONLY | _O_BINARY);
    ASSERT_GE(fd, 0);
    // Both start zeroed, so a field that one call leaves unset shows up as 0 rather than as stray
    // stack contents.
    struct _stat64 expected {};
    struct _stat64 got {};
    ASSERT_EQ(real(fd, &expected), 0);
    ASSERT_EQ(kit_fstat64_fallback(fd, &got), 0);
    // Closed before the folder is removed at the end of the test; an open file would keep it
    // there.
    _close(fd);
    // The ten bytes written above, which rules out two records that agree only because both are
    // empty.
    EXPECT_EQ(expected.st_size, 10);
    EXPECT_EQ(got.st_size, expected.st_size);
    EXPECT_EQ(got.st_mode, expected.st_mode);
    EXPECT_EQ(got.st_nlink, expected.st_nlink);
    EXPECT_EQ(got.st_dev, expected.st_dev);
    EXPECT_EQ(got.st_ino, expected.st_ino);
    EXPECT_EQ(got.st_rdev, expected.st_rdev);
    EXPECT_EQ(got.st_mtime, expected.st_mtime);
    // Nothing reads the file between the two calls, so the access time can't move between the
    // records.
    EXPECT_EQ(got.st_atime, expected.st_atime);
    EXPECT_EQ(got.st_ctime, expected.st_ctime);
}

TEST(Fstat64Fallback, FailsAsTheRealCallDoesOnAClosedDescriptor) {
    const auto real = SystemFunction<Fstat64Fn>("msvcrt.dll", "_fstat64");
    ASSERT_NE(real, nullptr);
    struct _stat64 record {};
    errno = 0;
    const int expected = real(-1, &record);
    const int expectedErrno = errno;
    // Reset so that the fallback has to set errno itself.
    errno = 0;
    EXPECT_EQ(kit_fstat64_fallback(-1, &record), expected);
    EXPECT_EQ(errno, expectedErrno);
    EXPECT_EQ(expected, -1);
}

std::atomic<int> fstatCalls{0};

// Uses the C runtime's calling convention, unlike the WINAPI wrappers above; it has to match the
// slot's type.
int __cdecl CountedFallbackFstat64(int fd, struct _stat64* out) {
    ++fstatCalls;
    return kit_fstat64_fallback(fd, out);
}

TEST(Fstat64Slot, FileStreamsCallThroughItAndWorkWithTheFallback) {
    TempFolder folder;
    const std::string path = folder.File("ten.bin");
    WriteAll(path, "0123456789");
    // Placed after WriteAll, so the output stream isn't counted. Being declared before the input
    // stream, it also outlasts it.
    SlotOverride<Fstat64Fn> forced(&kit_fstat64_slot, CountedFallbackFstat64);
    fstatCalls = 0;
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in.is_open());
    // Nothing has been read yet, so the stream's buffer is empty and the 10 can only come from the
    // file's size.
    EXPECT_EQ(in.rdbuf()->in_avail(), 10);  // the size, asked of the file
    EXPECT_GT(fstatCalls.load(), 0);
}

// --- The 95/98/Me file calls -------------------------------------------------------------

TEST(AppendOnNineX, LeavesTheFileTheRealPathLeaves) {
    TempFolder folder;
    const std::string real = folder.File("real.log");
    const std::string ninex = folder.File("ninex.log");
    // A file that is already there is appended to, a missing one made.
    WriteAll(real, "head\r\n");
    WriteAll(ninex, "head\r\n");
    // The last entry gives its length, 5, because a plain literal would end at the zero byte. An
    // append that treats data as a C string would write just "z".
    const std::string entries[] = {"one\r\n", "two, longer\r\n", std::string("z\0z\r\n", 5)};
    for (const std::string& entry : entries) {
        EXPECT_TRUE(platform::AppendWholeEntry(real, entry.data(), entry.size()));
        EXPECT_TRUE(platform::AppendWholeEntryNineX(ninex, entry.data(), entry.size()));
    }
    EXPECT_EQ(ReadAll(ninex), ReadAll(real));
    // 6 + 5 + 13 + 5 = 29 bytes: the head and the three entries. The comparison above would also
    // hold if both ways lost the same bytes.
    EXPECT_EQ(ReadAll(ninex), std::string("head\r\none\r\ntwo, longer\r\nz\0z\r\n", 29));
    // Both kinds of writer on one file keep each other's entries.
    const std::string mixed = folder.File("mixed.log");
    // The file doesn't exist yet, so this call creates it; the next two must each start at the end
    // the other kind of writer left.
    EXPECT_TRUE(platform::AppendWholeEntryNineX(mixed, "a", 1));
    EXPECT_TRUE(platform::AppendWholeEntry(mixed, "bb", 2));
    EXPECT_TRUE(platform::AppendWholeEntryNineX(mixed, "ccc", 3));
    EXPECT_EQ(ReadAll(mixed), "abbccc");
    // A folder that is not there: both fail.
    const std::string nowhere = folder.File("missing\\x.log");
    EXPECT_EQ(platform::AppendWholeEntryNineX(nowhere, "a", 1),
              platform::AppendWholeEntry(nowhere, "a", 1));
    // Needed beside the comparison, which two wrong successes would satisfy.
    EXPECT_FALSE(platform::AppendWholeEntryNineX(nowhere, "a", 1));
}

struct MoveCase {
    const char* name;
    bool sourceThere;
    const char* target;  // null: no target; "<dir>": a folder
};

TEST(MoveReplacingOnNineX, GivesWhatMoveFileExGivesWithReplaceExisting) {
    // No results are listed here: what MoveFileExA does in each case is the reference.
    const MoveCase cases[] = {
        {"new target", true, nullptr},
        {"replaced target", true, "old contents"},
        {"no source, target kept", false, "kept"},
        {"no source, no target", false, nullptr},
        {"target is a folder", true, "<dir>"},
    };
    for (const MoveCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Index 0 is MoveFileExA, index 1 the 95/98/Me way.
        std::string results[2];
        bool moved[2] = {false, false};
        for (int way = 0; way < 2; ++way) {
            // A fresh folder for each way, so what the first leaves behind can't affect the
            // second.
            TempFolder folder;
            const std::string from = folder.File("file.part");
            const std::string to = folder.File("file");
            if (c.sourceThere) WriteAll(from, "new contents");
            // The null test has to come first, since a std::string can't be built from a null
            // pointer.
            if (c.target != nullptr && std::string(c.target) == "<dir>") {
                ASSERT_TRUE(CreateDirectoryA(to.c_str(), nullptr));
            } else if (c.target != nullptr) {
                WriteAll(to, c.target);
            }
            moved[way] =
                way == 0 ? MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != FALSE
                         : platform::MoveReplacingNineX(from, to);
            // Joins the target's contents and the source's fate, without paths, which differ
            // between the two folders. A replaced target gives "new contents|source gone"; a
            // folder as target reads as empty, so a refused move gives "|source left".
            results[way] =
                ReadAll(to) + "|" +
                (GetFileAttributesA(from.c_str()) != INVALID_FILE_ATTRIBUTES ? "source left"
                                                                             : "source gone");
        }
        EXPECT_EQ(moved[1], moved[0]);
        EXPECT_EQ(results[1], results[0]);
    }
}

TEST(NineXFamily, FollowsTheVersionTheSystemReports) {
    OSVERSIONINFOA version{};
    // GetVersionExA tells by this size which structure it was given, and fails if it isn't set.
    version.dwOSVersionInfoSize = sizeof version;
    ASSERT_TRUE(GetVersionExA(&version));
    // This platform id means 95, 98 or Me; on the NT family both sides are false.
    EXPECT_EQ(platform::NineXFamily(), version.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS);
}

}  // namespace
