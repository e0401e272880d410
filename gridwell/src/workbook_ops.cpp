// Application, workbook and worksheet natives.
#include <objbase.h>
#include <ole2.h>

#include <vector>

#include "owners/win.h"

#include "jni_natives.h"
#include "natives_frame.h"
#include "value_conversion.h"

namespace gridwell {

namespace {

// The selected application, workbook, worksheet and range live in this shared state, so one native
// works on what an earlier one selected.
AccessorState& S() { return accessorState(); }

constexpr const wchar_t* kProgramId = L"Excel.Application";
constexpr DWORD kAnyServerContext = 0x17;  // in-process server and handler, local and remote server

// Starts a new application object and makes it the current one. The steps before the assignment
// can fail without touching the application stored earlier.
void openApplication() {
    CLSID clsid;
    // A text that starts with a brace is read as a class id, any other as a program id to be
    // looked up.
    check(kProgramId[0] == L'{' ? CLSIDFromString(kProgramId, &clsid) : CLSIDFromProgID(kProgramId, &clsid));
    ComPtr<IUnknown> instance;
    check(CoCreateInstance(clsid, nullptr, kAnyServerContext, IID_IUnknown, instance.putVoid()));
    // The object is put into the running state before it is asked for IDispatch.
    check(OleRun(instance.get()));
    ComPtr<IDispatch> dispatch;
    const HRESULT hr = instance->QueryInterface(IID_IDispatch, dispatch.putVoid());
    // E_NOINTERFACE is let through with dispatch still null, so the missing object is met by
    // required below instead of being reported under this code.
    if (FAILED(hr) && hr != E_NOINTERFACE) throwFailure(hr);
    // The previous application is released, not quit.
    S().application = dispatch;
    IDispatch* app = required(S().application);
    setDisplayAlerts(app, false);
    // The whole directory goes to the application; a cut path would name another folder.
    std::wstring directory(MAX_PATH, L'\0');
    // On success the result is the length without the closing NUL; when the buffer is too small it
    // is the size needed with the NUL. A path of 300 characters first returns 301, the buffer
    // grows to 301, and the second call returns 300.
    DWORD n = GetCurrentDirectoryW(static_cast<DWORD>(directory.size()), directory.data());
    if (n >= directory.size()) {
        directory.resize(n);
        n = GetCurrentDirectoryW(n, directory.data());
    }
    // Cuts off the unused part of the buffer, which would otherwise go into the BSTR as NULs.
    directory.resize(n);
    putValue(app, dispid::DefaultFilePath, vBstr(directory));
}

// Arguments are listed by position in the order the member declares them, so an argument that is
// not supplied needs omitted() to hold its place.
Variant call(IDispatch* object, DISPID member, std::vector<Variant>& args) {
    return invoke(object, member, Kind::Method, args);
}

jstring workbookName(const JavaCall& java, IDispatch* workbook) {
    return newJavaString(java, asText(getValue(workbook, dispid::Name)));
}

// Adds a workbook and saves it at once under the given name and password. Both texts are converted
// first, so a string that cannot be read fails before the application is asked for anything.
jstring newWorkbook(const JavaCall& java, jstring fileName, jstring password) {
    const std::wstring file = javaText(java, fileName);
    const std::wstring pass = javaText(java, password);
    ComPtr<IDispatch> workbooks = getObject(required(S().application), dispid::Workbooks);
    std::vector<Variant> add;
    add.push_back(omitted());  // Template
    ComPtr<IDispatch> workbook = asDispatch(call(required(workbooks), dispid::Add, add));
    IDispatch* wb = required(workbook);
    // Both settings are read from the new workbook and handed back to SaveAs, so the save states
    // them explicitly with the values they already have.
    const bool createBackup = getBool(wb, dispid::CreateBackup);
    const bool readOnlyRecommended = getBool(wb, dispid::ReadOnlyRecommended);
    std::vector<Variant> saveAs;
    saveAs.push_back(vBstr(file));                             // Filename
    saveAs.push_back(omitted());                               // FileFormat
    saveAs.push_back(vBstr(pass));                             // Password
    saveAs.push_back(omitted());                               // WriteResPassword
    // -1 is the automation form of true, passed here as a 16-bit integer.
    saveAs.push_back(vI2(readOnlyRecommended ? -1 : 0));       // ReadOnlyRecommended
    saveAs.push_back(vI2(createBackup ? -1 : 0));              // CreateBackup
    saveAs.push_back(vI4(1));                                  // AccessMode: xlNoChange
    for (int i = 0; i < 4; ++i) saveAs.push_back(omitted());   // ConflictResolution .. TextVisualLayout
    call(wb, dispid::SaveAs, saveAs);
    // The current workbook changes only after SaveAs has succeeded; a failed save leaves the
    // earlier one selected. The name returned is read back from the workbook, so it is the
    // application's form and not necessarily fileName.
    S().workbook = workbook;
    return workbookName(java, wb);
}

// Opens the file read-only and without updating links; changeFileAccess can ask for write access
// afterwards. The name returned comes from the opened workbook.
jstring openWorkbook(const JavaCall& java, jstring fileName, jstring password) {
    const std::wstring file = javaText(java, fileName);
    const std::wstring pass = javaText(java, password);
    ComPtr<IDispatch> workbooks = getObject(required(S().application), dispid::Workbooks);
    std::vector<Variant> open;
    open.push_back(vBstr(file));                             // Filename
    open.push_back(vI2(0));                                  // UpdateLinks
    open.push_back(vI2(-1));                                 // ReadOnly
    open.push_back(omitted());                               // Format
    open.push_back(vBstr(pass));                             // Password
    // These fill positions 6 to 10, so that false lands on Notify as the eleventh argument.
    for (int i = 0; i < 5; ++i) open.push_back(omitted());   // WriteResPassword .. Editable
    open.push_back(vBool(false));                            // Notify
    open.push_back(omitted());                               // Converter
    open.push_back(omitted());                               // AddToMru
    ComPtr<IDispatch> workbook = asDispatch(call(required(workbooks), dispid::Open, open));
    // An application that answers with no object leaves the current workbook as it was.
    required(workbook);
    S().workbook = workbook;
    return workbookName(java, workbook.get());
}

// Closes the current workbook and then forgets the worksheet and range along with it. If Close
// fails, the exception leaves all three references in place.
void closeWorkbook(bool saveChanges) {
    std::vector<Variant> close;
    close.push_back(vBool(saveChanges));
    close.push_back(omitted());  // Filename
    close.push_back(omitted());  // RouteWorkbook
    call(required(S().workbook), dispid::Close, close);
    S().workbook.reset();
    S().worksheet.reset();
    S().range.reset();
}

ComPtr<IDispatch> worksheetsOfWorkbook() {
    return getObject(required(S().workbook), dispid::Worksheets);
}

// All names are fetched before the first Java object is made, so an automation failure leaves no
// half-filled array behind.
jobjectArray worksheetNames(const JavaCall& java) {
    ComPtr<IDispatch> sheets = worksheetsOfWorkbook();
    const long n = collectionCount(required(sheets));
    std::vector<std::wstring> names;
    // The application's collection counts from 1, while the vector and the Java array count from
    // 0.
    for (long i = 1; i <= n; ++i) {
        ComPtr<IDispatch> sheet = collectionItem(sheets.get(), vI2(static_cast<SHORT>(i)));
        names.push_back(asText(getValue(required(sheet), dispid::Name)));
    }
    JNIEnv* e = java.env;
    LocalRef<jclass> stringClass(java, e->FindClass("java/lang/String"));
    if (!stringClass) throw JavaPending{};
    // The array is created with this string in every place, and the loop below then replaces each
    // one.
    LocalRef<jstring> empty(java, e->NewStringUTF(""));
    if (!empty) throw JavaPending{};
    LocalRef<jobjectArray> array(java, e->NewObjectArray(static_cast<jsize>(n), stringClass.get(), empty.get()));
    if (!array) {
        throwMessageKeyError(java, "message1");
        throw JavaPending{};
    }
    // Each name's local reference is dropped at the end of its turn, so the number held at once
    // does not grow with the number of sheets.
    for (long i = 0; i < n; ++i) {
        LocalRef<jstring> name(java, newJavaString(java, names[static_cast<std::size_t>(i)]));
        e->SetObjectArrayElement(array.get(), static_cast<jsize>(i), name.get());
        checkJava(java);
    }
    return array.release();
}

// Needed before Delete and Quit, which could otherwise stop at a prompt. The switch is made on the
// object that the Application property returns, and nothing here turns alerts on again.
void switchAlertsOff() {
    ComPtr<IDispatch> app = getObject(required(S().application), dispid::Application);
    setDisplayAlerts(required(app), false);
}

// Add takes no name, so the sheet is created first and named second. The name is converted before
// that, so an unreadable string adds no sheet. The new sheet becomes the current worksheet.
void insertWorksheet(const JavaCall& java, jstring name) {
    const std::wstring sheetName = javaText(java, name);
    ComPtr<IDispatch> sheets = worksheetsOfWorkbook();
    std::vector<Variant> add;
    for (int i = 0; i < 4; ++i) add.push_back(omitted());  // Before, After, Count, Type
    ComPtr<IDispatch> sheet = asDispatch(call(required(sheets), dispid::Add, add));
    required(sheet);
    S().worksheet = sheet;
    try {
        putValue(S().worksheet.get(), dispid::Name, vBstr(sheetName));
    } catch (const AutomationFailure&) {
        // The sheet was added under a name the application chose; take it away again,
        // without a prompt, and report why the naming failed.
        try {
            switchAlertsOff();
            callMethod(S().worksheet.get(), dispid::Delete);
        } catch (const AutomationFailure&) {
        }
        // This rethrows the naming failure. A failure during the removal is swallowed by the inner
        // handler, so it cannot take the place of the first one.
        throw;
    }
}

// Alerts go off first, because deleting a sheet normally asks for confirmation.
void removeWorksheet() {
    switchAlertsOff();
    callMethod(required(S().worksheet), dispid::Delete);
}

// Serves both workbook and worksheet, since each takes the same member id with the password as its
// only argument.
void unprotect(const JavaCall& java, IDispatch* object, jstring password) {
    std::vector<Variant> args;
    args.push_back(vBstr(javaText(java, password)));
    call(object, dispid::Unprotect, args);
}

// Tries to open the file for reading and writing with no sharing, which fails while another handle
// to it is open. Any failure counts as locked, a missing or read-only file included. The handle is
// closed on return, so the answer holds only for that moment.
bool isFileAlreadyLocked(const JavaCall& java, jstring path) {
    if (!path) return true;  // no file to open
    const std::wstring file = javaText(java, path);
    owners::UniqueFile h(CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    return !h;
}

// Asks for write access to the current workbook. The result is taken from its ReadOnly property
// afterwards, so true means that the workbook can now be written.
bool changeFileAccess(const JavaCall& java, jstring writePassword) {
    const std::wstring pass = javaText(java, writePassword);
    IDispatch* wb = required(S().workbook);
    std::vector<Variant> args;
    args.push_back(vI4(2));  // Mode: xlReadWrite
    args.push_back(vBstr(pass));
    args.push_back(vBool(false));  // Notify
    call(wb, dispid::ChangeFileAccess, args);
    return !getBool(wb, dispid::ReadOnly);
}

}  // namespace

void closeApplication() {
    // A borrowed pointer: the reference in the shared state keeps the object alive, so it may be
    // reset only after Quit, the last use of app.
    IDispatch* app = required(S().application);
    ComPtr<IDispatch> workbooks = getObject(app, dispid::Workbooks);
    // The count is taken once, before the loop, because the collection shrinks with each Close.
    // With 3 workbooks, item 1 is closed three times.
    const long n = collectionCount(required(workbooks));
    for (long i = 0; i < n; ++i) {
        // Closing the first open workbook each time walks through all of them.
        ComPtr<IDispatch> workbook = collectionItem(workbooks.get(), vI2(1));
        std::vector<Variant> close;
        close.push_back(vI2(0));  // SaveChanges: nothing is saved
        close.push_back(omitted());
        close.push_back(omitted());
        call(required(workbook), dispid::Close, close);
    }
    // Quit could otherwise wait for an answer to a prompt.
    switchAlertsOff();
    callMethod(app, dispid::Quit);
    S().application.reset();
}

}  // namespace gridwell

using namespace gridwell;

extern "C" {

// The exported functions leave their work to a lambda run by nativeCall. Failures inside are
// thrown as C++ exceptions, and nativeCall is the layer between them and the VM.
JNIEXPORT void JNICALL GW_NATIVE(openXLApplication)(JNIEnv* env, jobject self) {
    nativeCall(env, self, [](const JavaCall&) { openApplication(); });
}

JNIEXPORT void JNICALL GW_NATIVE(closeXLApplication)(JNIEnv* env, jobject self) {
    nativeCall(env, self, [](const JavaCall&) { closeApplication(); });
}

JNIEXPORT jstring JNICALL GW_NATIVE(newWorkbook)(JNIEnv* env, jobject self, jstring fileName, jstring password) {
    return nativeCall(env, self, [&](const JavaCall& java) { return newWorkbook(java, fileName, password); });
}

JNIEXPORT jstring JNICALL GW_NATIVE(openWorkbook)(JNIEnv* env, jobject self, jstring fileName, jstring password) {
    return nativeCall(env, self, [&](const JavaCall& java) { return openWorkbook(java, fileName, password); });
}

JNIEXPORT void JNICALL GW_NATIVE(closeWorkbook)(JNIEnv* env, jobject self, jboolean saveChanges) {
    nativeCall(env, self, [&](const JavaCall&) { closeWorkbook(saveChanges != 0); });
}

JNIEXPORT void JNICALL GW_NATIVE(setXLWorkbook)(JNIEnv* env, jobject self, jstring name) {
    nativeCall(env, self, [&](const JavaCall& java) {
        const std::wstring workbook = javaText(java, name);  // null: IllegalArgumentException("")
        ComPtr<IDispatch> workbooks = getObject(required(S().application), dispid::Workbooks);
        // The key is a string, so the workbook is looked up by name and not by position.
        ComPtr<IDispatch> found = collectionItem(required(workbooks), vBstr(workbook));
        required(found);  // no object: the current workbook stays
        // Only the workbook changes; the stored worksheet and range still refer to what was
        // selected before.
        S().workbook = found;
    });
}

JNIEXPORT void JNICALL GW_NATIVE(setXLWorksheet)(JNIEnv* env, jobject self, jstring name) {
    nativeCall(env, self, [&](const JavaCall& java) {
        const std::wstring sheet = javaText(java, name);
        // The sheet is looked for in the current workbook, so one must have been opened, created
        // or selected first.
        ComPtr<IDispatch> sheets = worksheetsOfWorkbook();
        ComPtr<IDispatch> found = collectionItem(required(sheets), vBstr(sheet));
        required(found);  // no object: the current worksheet stays
        S().worksheet = found;
    });
}

JNIEXPORT jobjectArray JNICALL GW_NATIVE(getWorksheets)(JNIEnv* env, jobject self) {
    return nativeCall(env, self, [](const JavaCall& java) { return worksheetNames(java); });
}

JNIEXPORT void JNICALL GW_NATIVE(insertWorksheet)(JNIEnv* env, jobject self, jstring name) {
    nativeCall(env, self, [&](const JavaCall& java) { insertWorksheet(java, name); });
}

JNIEXPORT void JNICALL GW_NATIVE(removeWorksheet)(JNIEnv* env, jobject self) {
    nativeCall(env, self, [](const JavaCall&) { removeWorksheet(); });
}

JNIEXPORT jboolean JNICALL GW_NATIVE(isWorkbookSaved)(JNIEnv* env, jobject self) {
    return nativeCall(env, self, [](const JavaCall&) { return jboolean(getBool(required(S().workbook), dispid::Saved)); });
}

JNIEXPORT jboolean JNICALL GW_NATIVE(isWorkbookProtected)(JNIEnv* env, jobject self) {
    return nativeCall(env, self, [](const JavaCall&) {
        // This reports protection of the workbook's structure only, not of the cells in its
        // sheets.
        return jboolean(getBool(required(S().workbook), dispid::ProtectStructure));
    });
}

JNIEXPORT jboolean JNICALL GW_NATIVE(isWorksheetProtected)(JNIEnv* env, jobject self) {
    return nativeCall(env, self, [](const JavaCall&) {
        return jboolean(getBool(required(S().worksheet), dispid::ProtectContents));
    });
}

JNIEXPORT void JNICALL GW_NATIVE(unProtectWorkbook)(JNIEnv* env, jobject self, jstring password) {
    // required runs before the password is converted, so a missing workbook is noticed ahead of an
    // unreadable password.
    nativeCall(env, self, [&](const JavaCall& java) { unprotect(java, required(S().workbook), password); });
}

JNIEXPORT void JNICALL GW_NATIVE(unProtectWorksheet)(JNIEnv* env, jobject self, jstring password) {
    nativeCall(env, self, [&](const JavaCall& java) { unprotect(java, required(S().worksheet), password); });
}

JNIEXPORT jboolean JNICALL GW_NATIVE(isFileAlreadyLocked)(JNIEnv* env, jobject self, jstring path) {
    return nativeCall(env, self, [&](const JavaCall& java) { return jboolean(isFileAlreadyLocked(java, path)); });
}

JNIEXPORT jboolean JNICALL GW_NATIVE(changeFileAccess)(JNIEnv* env, jobject self, jstring writePassword) {
    return nativeCall(env, self, [&](const JavaCall& java) { return jboolean(changeFileAccess(java, writePassword)); });
}

}  // extern "C"
