// Time per cell of the block transfers (one automation call each) and of the text
// table (two cross-process calls per cell), with the real DLL, the Java VM stand-in and
// the spreadsheet stand-in in its own process: first through the call recorder (which
// copies every cell it sees), then straight to the stand-in, which is what the library
// itself costs.
#include <cstdio>

#include "../src/automation.h"
#include "harness.h"

using namespace gwtest;

namespace {

double seconds() {
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

int failures = 0;
bool recording = true;  // the recorder stands between library and application

void report(const char* what, int rows, int columns, double elapsed, std::size_t valueCalls) {
    const double cells = static_cast<double>(rows) * columns;
    std::printf("%-14s %5d x %-3d %9.1f ms  %8.2f us/cell", what, rows, columns, elapsed * 1e3, elapsed * 1e6 / cells);
    if (recording) std::printf("  (calls of the property: %zu)", valueCalls);
    std::printf("\n");
}

void check(bool ok, const char* what) {
    if (!ok) {
        std::printf("FAILED: %s\n", what);
        ++failures;
    }
}

void block(int rows, int columns) {
    auto& v = vm();
    JNIEnv* env = v.env();
    env->PushLocalFrame(16);
    std::vector<jobject> lines;
    for (int r = 0; r < rows; ++r) {
        std::vector<jobject> cells;
        for (int c = 0; c < columns; ++c) cells.push_back(v.newDouble(r * 1000.0 + c));
        lines.push_back(v.newObjectArray("java/lang/Object", cells));
        for (jobject cell : cells) env->DeleteLocalRef(cell);
    }
    jobject data = v.newObjectArray("java/lang/Object", lines);
    for (jobject line : lines) env->DeleteLocalRef(line);

    call(GW(setRangePtr__IIII), jint(1), jint(1), jint(rows), jint(columns));
    recorder::log().clear();
    double t = seconds();
    call(GW(setRangeValue), data);
    double elapsed = seconds() - t;
    check(!takeException(), "setRangeValue");
    report("_setRangeValue", rows, columns, elapsed, recorder::log().callsOf(gridwell::dispid::Value).size());

    recorder::log().clear();
    t = seconds();
    jobject table = call(GW(getRangeValue));
    elapsed = seconds() - t;
    check(!takeException() && table, "getRangeValue");
    report("_getRangeValue", rows, columns, elapsed, recorder::log().callsOf(gridwell::dispid::Value).size());
    if (table) {
        auto rowsRead = v.vectorElements(table);
        check(rowsRead.size() == static_cast<std::size_t>(rows), "row count");
        auto last = v.vectorElements(rowsRead.back());
        check(last.size() == static_cast<std::size_t>(columns) &&
                  v.doubleValue(last.back()) == (rows - 1) * 1000.0 + (columns - 1),
              "last cell");
    }
    env->PopLocalFrame(nullptr);
}

void run(const wchar_t* file) {
    std::printf("-- %s\n", recording ? "through the call recorder" : "straight to the spreadsheet stand-in");
    call(GW(openXLApplication));
    call(GW(newWorkbook), str(u16(tempDir() + file)), str(u""));
    call(GW(setXLWorksheet), str(u"Sheet1"));
    check(!takeException(), "workbook");

    block(100, 100);
    block(10000, 10);

    call(GW(setRangePtr__IIII), jint(1), jint(1), jint(20), jint(20));
    recorder::log().clear();
    const double t = seconds();
    jobject texts = call(GW(getRangeText));
    const double elapsed = seconds() - t;
    check(!takeException() && texts, "getRangeText");
    report("_getRangeText", 20, 20, elapsed, recorder::log().callsOf(gridwell::dispid::Text).size());

    call(GW(closeXLApplication));
    check(!takeException(), "close");
}

}  // namespace

int main() {
    testjvm::VmOptions options;
    options.localCapacity = 1u << 20;  // the benchmark builds its blocks in one frame
    setVmOptions(options);
    library();
    run(L"benchmark-recorded.xls");
    recorder::uninstall();
    recording = false;
    run(L"benchmark-straight.xls");
    for (const auto& violation : vm().violations()) {
        std::printf("JNI rule broken: %s\n", violation.detail.c_str());
        ++failures;
    }
    std::fflush(stdout);
    // Wine's exit path can hang after talking to a server that has quit (see main.cpp of the tests).
    TerminateProcess(GetCurrentProcess(), failures == 0 ? 0 : 1);
    return failures == 0 ? 0 : 1;
}
