// Unloading the library: the application is closed without saving and quit, from the
// VM's unloading hook or, without it, as the library is freed.
#include <objbase.h>

#include <chrono>
#include <thread>

#include "../src/automation.h"
#include "harness.h"

using namespace gwtest;
namespace dispid = gridwell::dispid;

namespace {

const std::vector<std::string> kShutdown = {"23C get", "76 get", "AA get", "115 call", "94 get", "157 put", "12E call"};

// Opens a workbook saved at `path` and changes it without saving.
void leaveChangedWorkbookOpen(const std::wstring& path) {
    call(GW(openXLApplication));
    call(GW(newWorkbook), str(u16(path)), str(u""));
    call(GW(setXLWorksheet), str(u"Sheet1"));
    call(GW(setRangePtr__Ljava_lang_String_2), str(u"A1"));
    call(GW(setCellValue), str(u"unsaved change"));
}

std::u16string firstCellOfFile(const std::wstring& path) {
    call(GW(openXLApplication));
    call(GW(openWorkbook), str(u16(path)), str(u""));
    call(GW(setXLWorksheet), str(u"Sheet1"));
    call(GW(setRangePtr__Ljava_lang_String_2), str(u"A1"));
    std::u16string value = text(call(GW(getCellValue)));
    call(GW(closeXLApplication));
    return value;
}

}  // namespace

namespace {
bool applicationEnded() {
    for (int i = 0; i < 50; ++i) {
        if (!recorder::lastApplicationAnswers()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}
}  // namespace

class Unload : public GridwellTest {};

TEST_F(Unload, FreeLibraryClosesWithoutSavingAndQuits) {
    const std::wstring path = freshPath(L"unload");
    leaveChangedWorkbookOpen(path);
    EXPECT_NO_JAVA_EXCEPTION();
    recorder::log().clear();
    unloadLibrary();
    EXPECT_EQ(memberSequence(), kShutdown);
    EXPECT_EQ(argsOfCalls(dispid::Close), std::vector<std::string>{"[I2:0, -, -]"});
    EXPECT_TRUE(applicationEnded());
    EXPECT_EQ(firstCellOfFile(path), u"");

    // The VM's unloading hook shuts down first; freeing the library then has nothing left to do.
    leaveChangedWorkbookOpen(path);
    recorder::log().clear();
    auto onUnload = reinterpret_cast<void(JNICALL*)(JavaVM*, void*)>(reinterpret_cast<void (*)()>(GetProcAddress(library(), "JNI_OnUnload")));
    ASSERT_TRUE(onUnload);
    onUnload(vm().javaVM(), nullptr);
    EXPECT_EQ(memberSequence(), kShutdown);
    recorder::log().clear();
    unloadLibrary();
    EXPECT_TRUE(recorder::log().calls().empty());
    EXPECT_EQ(firstCellOfFile(path), u"");
}

// A thread already in a single-threaded apartment loads and frees the library: the
// library's own initialisation failed there, so the thread keeps its COM as it was.
TEST_F(Unload, LoadingThreadInASingleThreadedApartmentKeepsItsCom) {
    unloadLibrary();
    ASSERT_EQ(GetModuleHandleW(L"Gridwell.dll"), nullptr);
    std::thread loader([] {
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
        HMODULE dll = LoadLibraryW(L"Gridwell.dll");
        ASSERT_TRUE(dll);
        FreeLibrary(dll);
        EXPECT_EQ(GetModuleHandleW(L"Gridwell.dll"), nullptr);
        APTTYPE type{};
        APTTYPEQUALIFIER qualifier{};
        EXPECT_EQ(CoGetApartmentType(&type, &qualifier), S_OK);
        EXPECT_TRUE(type == APTTYPE_STA || type == APTTYPE_MAINSTA) << type;
        CoUninitialize();
    });
    loader.join();
}
