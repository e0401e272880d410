// Application and Workbooks, and the application's hold on workbook files.
#include "objects.h"

#include <string>

namespace standin {

namespace {

// Used for names and paths alike, so Report.XLS and report.xls count as the same file, as they
// normally do on Windows.
bool sameText(const sheet::Text& a, const sheet::Text& b) { return sheet::foldCase(a) == sheet::foldCase(b); }

// Sets found to false only when the name leads to no file, and then returns an empty string. Other
// failures throw, so the caller can tell a file that is not there from one that cannot be read.
std::string readFile(const sheet::Text& path, bool& found) {
    // Others may hold the file open for writing (a workbook open elsewhere): read anyway.
    owners::UniqueFile h(CreateFileW(toWide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD error = GetLastError();
    found = static_cast<bool>(h) || (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND &&
                                     error != ERROR_INVALID_NAME);
    if (!h && found) sheet::fail(u"Cannot access '" + sheet::fileNamePart(path) + u"'."); // held with no sharing
    if (!h) return {};
    LARGE_INTEGER size{};
    // The size limit also guarantees that the length fits the DWORD that ReadFile takes. A read
    // that delivers fewer bytes than the size counts as a failure, so load does not get a cut-off
    // text.
    if (!GetFileSizeEx(h.get(), &size) || size.QuadPart > 256 * 1024 * 1024)
        sheet::fail(u"Cannot access '" + sheet::fileNamePart(path) + u"'.");
    std::string bytes(static_cast<size_t>(size.QuadPart), '\0');
    DWORD got = 0;
    if (!bytes.empty() && (!ReadFile(h.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr) ||
                           got != bytes.size()))
        sheet::fail(u"Cannot access '" + sheet::fileNamePart(path) + u"'.");
    return bytes;
}

// Rewinds first, because a held handle may stand at the end of an earlier write. SetEndOfFile then
// cuts off what is left of a longer old text: 500 bytes written over 900 leave a file of 500. With
// no bytes the file becomes empty.
bool writeAll(HANDLE h, const std::string& bytes) {
    LARGE_INTEGER zero{};
    DWORD put = 0;
    return SetFilePointerEx(h, zero, nullptr, FILE_BEGIN) &&
           (bytes.empty() || (WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr) &&
                              put == bytes.size())) &&
           SetEndOfFile(h) && FlushFileBuffers(h);
}

} // namespace

// ---- AppState --------------------------------------------------------------------

sheet::Text AppState::resolve(const sheet::Text& fileName) const {
    if (fileName.empty()) sheet::fail(u"The file name is not valid.");
    // A drive prefix or a leading slash counts as absolute; other names are joined to the default
    // folder, so a.xls with C:\Docs becomes C:\Docs\a.xls.
    bool absolute = (fileName.size() >= 2 && fileName[1] == u':') || fileName[0] == u'\\' || fileName[0] == u'/';
    sheet::Text joined = fileName;
    if (!absolute) {
        sheet::Text dir = defaultFilePath;
        if (dir.empty()) {
            wchar_t cwd[MAX_PATH];
            DWORD n = GetCurrentDirectoryW(MAX_PATH, cwd);
            // A result of MAX_PATH or more is the size needed, and the buffer then holds no path.
            // The folder stays empty in that case and GetFullPathNameW works from the current
            // directory by itself.
            dir = toText(cwd, n < MAX_PATH ? n : 0);
        }
        if (!dir.empty() && dir.back() != u'\\' && dir.back() != u'/') dir += u'\\';
        joined = dir + fileName;
    }
    wchar_t full[1024];
    // Also resolves parts such as .. and turns forward slashes into backslashes, so different
    // spellings of a path can meet in bookAt. A result of 1024 or more means that the buffer was
    // too small.
    DWORD n = GetFullPathNameW(toWide(joined).c_str(), 1024, full, nullptr);
    if (n == 0 || n >= 1024) sheet::fail(u"The file name is not valid.");
    return toText(full, n);
}

BookPtr AppState::bookAt(const sheet::Text& fullPath) const {
    for (const auto& b : books)
        if (!b->path().empty() && sameText(b->path(), fullPath)) return b;
    return nullptr;
}

// Takes a write handle and keeps it for as long as the workbook is open. Sharing is for reading
// alone, so other programs can read the file but not write to it. False means the file could not
// be opened for writing; a workbook without a path has nothing to lock and gives true.
bool AppState::lock(const sheet::Workbook& book) {
    if (locks.count(&book)) return true;
    if (book.path().empty()) return true;
    owners::UniqueFile h(CreateFileW(toWide(book.path()).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h) return false;
    locks[&book] = std::move(h);
    return true;
}

void AppState::unlock(const sheet::Workbook& book) { locks.erase(&book); }

void AppState::close(const BookPtr& book) {
    // The lock is keyed by the workbook's address, so it must go while the workbook still exists.
    // Nothing is saved here.
    unlock(*book);
    std::erase(books, book);
    book->markClosed();
}

void AppState::write(sheet::Workbook& book, const sheet::Text& fullPath) {
    // Serialised before a file is opened, so a failure in save leaves the file on disk alone.
    std::string bytes = book.save();
    sheet::Text cannot = u"Cannot access '" + sheet::fileNamePart(fullPath) + u"'.";
    auto held = locks.find(&book);
    // The held handle must be used for the same path: it does not share writing, so a second open
    // for writing would be refused. The comparison uses the workbook's current path, so for a save
    // under a new name this has to run before setPath, or the text would go into the old file.
    if (held != locks.end() && sameText(book.path(), fullPath)) {
        if (!writeAll(held->second.get(), bytes)) sheet::fail(cannot);
        return;
    }
    owners::UniqueFile h(CreateFileW(toWide(fullPath).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                     CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h || !writeAll(h.get(), bytes)) sheet::fail(cannot);
    locks[&book] = std::move(h); // the old file, if any, is let go
}

// ---- Application -----------------------------------------------------------------

namespace {

// A thin automation object over the shared AppState. Several can exist for one application, since
// newApplicationObject makes a new one at each call.
class Application final : public DispatchObject {
public:
    explicit Application(AppPtr app) : app_(std::move(app)) {}

protected:
    const Member* members() const override {
        // The null name ends the table. A member listed here also needs a case in invoke, or calls
        // to it end in DISP_E_MEMBERNOTFOUND.
        static const Member m[] = {{L"Workbooks", dispid::Workbooks},
                                   {L"Application", dispid::Application},
                                   {L"Parent", dispid::Parent},
                                   {L"DisplayAlerts", dispid::DisplayAlerts},
                                   {L"DefaultFilePath", dispid::DefaultFilePath},
                                   {L"Quit", dispid::Quit},
                                   {L"Name", dispid::Name},
                                   {nullptr, 0}};
        return m;
    }

    void invoke(Call& call) override {
        switch (call.id()) {
        case dispid::Workbooks: call.requireGet(); return call.result(newWorkbooks(app_));
        case dispid::Application:
        case dispid::Parent:
            call.requireGet();
            // The pointer handed out needs a reference of its own, as COM requires, since the
            // client will release it.
            AddRef();
            return call.result(static_cast<IDispatch*>(this));
        case dispid::Name: call.requireGet(); return call.result(sheet::Text(u"Microsoft Excel"));
        case dispid::DisplayAlerts:
            if (call.isPut()) app_->displayAlerts = asBool(call.putValue());
            else call.result(app_->displayAlerts);
            return;
        case dispid::DefaultFilePath:
            if (call.isPut()) app_->defaultFilePath = asText(call.putValue());
            else call.result(app_->defaultFilePath);
            return;
        case dispid::Quit: {
            call.requireGet();
            bool unsaved = false;
            // One unsaved workbook is enough to keep the application running while DisplayAlerts
            // is on. With it off, the application quits and the changes are not saved.
            for (const auto& b : app_->books) unsaved = unsaved || !b->saved();
            // Unsaved work makes the application ask first; nobody answers, so it stays.
            if (unsaved && app_->displayAlerts) {
                ++app_->promptsCancelled;
                return;
            }
            app_->quitting = true;
            requestQuit();
            return;
        }
        default: failHr(DISP_E_MEMBERNOTFOUND);
        }
    }

private:
    AppPtr app_;
};

// ---- Workbooks -------------------------------------------------------------------

class Workbooks final : public DispatchObject {
public:
    explicit Workbooks(AppPtr app) : app_(std::move(app)) {}

protected:
    const Member* members() const override {
        static const Member m[] = {{L"Count", dispid::Count}, {L"Item", dispid::Item},   {L"Add", dispid::Add},
                                   {L"Open", dispid::Open},   {L"Application", dispid::Application},
                                   {nullptr, 0}};
        return m;
    }

    void invoke(Call& call) override {
        switch (call.id()) {
        case dispid::Count: call.requireGet(); return call.result(static_cast<long>(app_->books.size()));
        case dispid::Default:
        case dispid::Item: call.requireGet(); return call.result(newWorkbook(app_, item(call)));
        case dispid::Add: call.requireGet(); return call.result(newWorkbook(app_, add(call)));
        case dispid::Open: call.requireGet(); return call.result(newWorkbook(app_, open(call)));
        case dispid::Application: call.requireGet(); return call.result(newApplicationObject(app_));
        default: failHr(DISP_E_MEMBERNOTFOUND);
        }
    }

private:
    BookPtr item(const Call& call) {
        const VARIANT* which = call.arg(0);
        if (!which) failHr(DISP_E_PARAMNOTFOUND);
        // Text is looked up as a name even if it looks like a number, so "2" does not mean the
        // second workbook. Full names are tried over the whole list first: a new workbook called
        // Report is found before Report.xls, wherever they stand.
        if (which->vt == VT_BSTR) {
            sheet::Text name = toText(which->bstrVal);
            for (const auto& b : app_->books)
                if (sameText(b->name(), name)) return b;
            for (const auto& b : app_->books) { // "Report" finds "Report.xls"
                const sheet::Text& n = b->name();
                auto dot = n.rfind(u'.');
                if (dot != sheet::Text::npos && sameText(n.substr(0, dot), name)) return b;
            }
            sheet::fail(u"", sheet::kBadIndex);
        }
        long index = asLong(*which);
        // Clients count from 1, the vector from 0.
        if (index < 1 || index > static_cast<long>(app_->books.size())) sheet::fail(u"", sheet::kBadIndex);
        return app_->books[static_cast<size_t>(index - 1)];
    }

    BookPtr add(const Call& call) {
        int sheets = 3;
        if (const VARIANT* t = call.arg(0)) {
            // The type is tested first, so a text template is refused without an attempt to read
            // it as a number. The refusal comes before nextBookNumber is raised, so a failed call
            // uses up no number.
            if (t->vt == VT_BSTR || asLong(*t) != -4167) // only the one-worksheet template is known
                sheet::fail(u"Add method of Workbooks class failed");
            sheets = 1;
        }
        auto book = std::make_shared<sheet::Workbook>(u"Book" + sheet::fromAscii(std::to_string(app_->nextBookNumber++)),
                                                      sheets);
        app_->books.push_back(book);
        return book;
    }

    // Filename, UpdateLinks, ReadOnly, Format, Password, WriteResPassword, IgnoreReadOnlyRecommended,
    // Origin, Delimiter, Editable, Notify, Converter, AddToMru
    BookPtr open(const Call& call) {
        sheet::Text path = app_->resolve(call.text(0));
        bool readOnly = call.optBool(2).value_or(false);
        sheet::Text password = call.optText(4).value_or(u"");
        std::optional<sheet::Text> writePassword = call.optText(5);
        // Comes before the name check below, which would otherwise refuse a file because of its
        // own open workbook.
        if (BookPtr open = app_->bookAt(path)) return open;
        sheet::Text name = sheet::fileNamePart(path);
        // Item finds workbooks by name, so two with the same name could not be told apart. Folders
        // make no difference, and unsaved workbooks are compared too.
        for (const auto& b : app_->books)
            if (sameText(b->name(), name))
                sheet::fail(u"A document with the name '" + name +
                            u"' is already open. You cannot open two documents with the same name, even if the "
                            u"documents are in different folders.");
        bool found = false;
        std::string bytes = readFile(path, found);
        if (!found)
            sheet::fail(u"'" + path +
                        u"' could not be found. Check the spelling of the file name, and verify that the file "
                        u"location is correct.");
        std::shared_ptr<sheet::Workbook> book = sheet::Workbook::load(bytes, password, name);
        // Must come before lock, which opens the file by the workbook's path and reports success
        // without a handle when the path is empty.
        book->setPath(path);
        // A hash of 0 means that no write password is set. A wrong password makes the call fail,
        // while leaving it out just gives read-only access. In a read-only open the password is
        // not looked at.
        if (book->writePasswordHash && !readOnly) {
            if (!writePassword) readOnly = true; // no write password given: read-only, as after a prompt
            else if (sheet::passwordHash(*writePassword) != book->writePasswordHash)
                sheet::fail(u"The password you supplied is not correct. Verify that the CAPS LOCK key is off and be "
                            u"sure to use the correct capitalization.");
        }
        // A file that another program holds opens read-only, without notification.
        book->setReadOnly(readOnly || !app_->lock(*book));
        // Added last, so an open that fails on the way leaves the list as it was. A workbook
        // opened read-only by request holds no lock, because the test before lock already decides.
        app_->books.push_back(book);
        return book;
    }

    AppPtr app_;
};

} // namespace

IDispatch* newApplicationObject(const AppPtr& app) { return new Application(app); }
// Starts a new application with a state of its own, while the functions beside it wrap a state
// that already exists. The objects share ownership, so the state lives as long as one of them
// does.
IDispatch* newApplication() { return new Application(std::make_shared<AppState>()); }
IDispatch* newWorkbooks(const AppPtr& app) { return new Workbooks(app); }

} // namespace standin
