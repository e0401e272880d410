// Workbook and its Worksheets collection.
#include "objects.h"

#include <algorithm>

namespace standin {

namespace {

const char16_t kWrongPassword[] = u"The password you supplied is not correct. Verify that the CAPS LOCK key is off "
                                  u"and be sure to use the correct capitalization.";

// Several of these objects can wrap the same workbook, since the application state and the
// workbook are both held through shared pointers. invoke picks the member by its number, and Save,
// SaveAs and a saving Close all end in saveTo, which does the writing and updates the workbook's
// state.
class Workbook final : public DispatchObject {
public:
    Workbook(AppPtr app, BookPtr book) : app_(std::move(app)), book_(std::move(book)) {}

protected:
    const Member* members() const override {
        // The table is static, so the returned pointer stays valid after the call. The row with
        // the null name ends it.
        static const Member m[] = {
            {L"Close", dispid::Close},
            {L"SaveAs", dispid::SaveAs},
            {L"Save", dispid::Save},
            {L"ChangeFileAccess", dispid::ChangeFileAccess},
            {L"Worksheets", dispid::Worksheets},
            {L"Sheets", dispid::Sheets},
            {L"Saved", dispid::Saved},
            {L"ProtectStructure", dispid::ProtectStructure},
            {L"ReadOnly", dispid::ReadOnly},
            {L"CreateBackup", dispid::CreateBackup},
            {L"ReadOnlyRecommended", dispid::ReadOnlyRecommended},
            {L"Protect", dispid::Protect},
            {L"Unprotect", dispid::Unprotect},
            {L"Name", dispid::Name},
            {L"FullName", dispid::FullName},
            {L"Path", dispid::Path},
            {L"Application", dispid::Application},
            {nullptr, 0}};
        return m;
    }

    void invoke(Call& call) override {
        // A client may keep this object after the workbook was closed. book_ keeps the closed
        // workbook in memory, so it can still be asked here, and each member then fails as
        // disconnected.
        if (book_->closed()) failHr(RPC_E_DISCONNECTED);
        sheet::Workbook& b = *book_;
        // Saved is the one property that can be assigned. Rejecting other puts here lets the cases
        // below, apart from Saved, assume a get or a method call.
        if (call.isPut() && call.id() != dispid::Saved) failHr(DISP_E_MEMBERNOTFOUND);
        switch (call.id()) {
        case dispid::Close: return close(call);
        case dispid::SaveAs: return saveAs(call);
        case dispid::Save:
            if (b.readOnly()) readOnlyFailure();
            // A workbook without a path was not saved before, so its name plus .xls is resolved to
            // a full path. Passing false for asked means an existing file there is replaced
            // without the question that SaveAs raises.
            if (b.path().empty()) return saveTo(app_->resolve(b.name() + u".xls"), false);
            return saveTo(b.path(), false);
        case dispid::ChangeFileAccess: return changeFileAccess(call);
        case dispid::Worksheets:
        case dispid::Sheets: return call.result(newWorksheets(app_, book_));
        case dispid::Saved:
            if (call.isPut()) {
                // Assigning Saved writes no file. True makes the workbook count as unchanged, so a
                // later Close with SaveChanges true skips the write; False marks it as changed.
                if (asBool(call.putValue())) b.markSaved();
                else b.touch();
                return;
            }
            return call.result(b.saved());
        case dispid::ProtectStructure: return call.result(b.protectedStructure());
        case dispid::ReadOnly: return call.result(b.readOnly());
        case dispid::CreateBackup: return call.result(b.createBackup);
        case dispid::ReadOnlyRecommended: return call.result(b.readOnlyRecommended);
        case dispid::Protect: // Password, Structure, Windows
            // Argument 1 is Structure and counts as true when left out. An explicit False makes
            // the call do nothing, even with a password given.
            if (call.optBool(1).value_or(true)) b.protect(call.optText(0).value_or(u""));
            return;
        case dispid::Unprotect: b.unprotect(call.optText(0).value_or(u"")); return;
        case dispid::Name: return call.result(b.name());
        case dispid::FullName: return call.result(b.path().empty() ? b.name() : b.path());
        case dispid::Path: {
            // For C:\data\Plan.xls this gives C:\data without the trailing separator. A workbook
            // with no path has no separator to find and answers with empty text.
            auto slash = b.path().find_last_of(u"\\/");
            return call.result(slash == sheet::Text::npos ? sheet::Text() : b.path().substr(0, slash));
        }
        case dispid::Application: return call.result(newApplicationObject(app_));
        default: failHr(DISP_E_MEMBERNOTFOUND);
        }
    }

private:
    // This does not return, so callers can use it as a guard and go on as if the workbook were
    // writable.
    [[noreturn]] void readOnlyFailure() {
        sheet::fail(u"'" + book_->name() +
                    u"' is read-only. To save a copy, click OK, then give the workbook a new name in the Save As "
                    u"dialog box.");
    }

    // Writes the workbook to path; a file already there means a question first.
    void saveTo(const sheet::Text& path, bool asked) {
        // Finding this same workbook at the path is fine, as that is a plain save over its own
        // file. Only a different open workbook there blocks the save, because two open workbooks
        // would then share one path.
        BookPtr other = app_->bookAt(path);
        if (other && other != book_)
            sheet::fail(u"You cannot save this workbook with the same name as another open workbook or add-in. "
                        u"Choose a different name, or close the other workbook or add-in before saving.");
        // Any path whose attributes can be read counts as existing, a folder included.
        bool exists = GetFileAttributesW(toWide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
        // Only SaveAs passes asked as true. With alerts on, it fails for any existing target, the
        // workbook's own file included; with alerts off it goes ahead and overwrites.
        if (asked && exists && app_->displayAlerts) {
            // "A file named ... already exists. Replace it?" — nobody answers; the save does not happen.
            ++app_->promptsCancelled;
            sheet::fail(u"Method 'SaveAs' of object '_Workbook' failed");
        }
        if (exists && book_->createBackup) {
            sheet::Text dir = path.substr(0, path.find_last_of(u"\\/") + 1);
            sheet::Text stem = sheet::fileNamePart(path);
            stem = stem.substr(0, stem.rfind(u'.'));
            CopyFileW(toWide(path).c_str(), toWide(dir + u"Backup of " + stem + u".xlk").c_str(), FALSE);
        }
        // The state changes follow the write, so if it throws, the workbook keeps its old path,
        // its read-only flag and its unsaved changes.
        app_->write(*book_, path);
        book_->setPath(path);
        book_->setReadOnly(false);
        book_->markSaved();
    }

    // Filename, FileFormat, Password, WriteResPassword, ReadOnlyRecommended, CreateBackup, AccessMode, ...
    void saveAs(const Call& call) {
        sheet::Text path = app_->resolve(call.optText(0).value_or(book_->name() + u".xls"));
        // Paths are compared with case folded, so PLAN.XLS and Plan.xls count as the same file. A
        // read-only workbook may be saved under another path, after which saveTo makes it
        // writable.
        if (book_->readOnly() && !book_->path().empty() && sheet::foldCase(path) == sheet::foldCase(book_->path()))
            readOnlyFailure();
        sheet::Workbook& b = *book_;
        // The new passwords and flags must be on the workbook before saveTo runs, since write gets
        // them through the workbook. The old values are kept so that a refused or failed save
        // leaves no trace. An argument left out keeps its present setting.
        auto keep = std::make_tuple(b.openPasswordHash, b.writePasswordHash, b.readOnlyRecommended, b.createBackup);
        if (auto p = call.optText(2)) b.openPasswordHash = sheet::passwordHash(*p);
        if (auto p = call.optText(3)) b.writePasswordHash = sheet::passwordHash(*p);
        if (auto r = call.optBool(4)) b.readOnlyRecommended = *r;
        if (auto c = call.optBool(5)) b.createBackup = *c;
        try {
            saveTo(path, true);
        } catch (...) {
            std::tie(b.openPasswordHash, b.writePasswordHash, b.readOnlyRecommended, b.createBackup) = keep;
            throw;
        }
    }

    // SaveChanges, Filename, RouteWorkbook
    void close(const Call& call) {
        // SaveChanges has three states: true saves, false discards, and left out counts as an
        // unanswered prompt if there are changes and alerts are on. In that last case the workbook
        // still closes, without saving.
        std::optional<bool> save = call.optBool(0);
        if (!save && !book_->saved() && app_->displayAlerts) {
            ++app_->promptsCancelled; // "Do you want to save the changes?" unanswered: nothing is saved
        }
        // An unchanged workbook is not written, even when Filename is given. Otherwise Filename
        // wins over the workbook's own path, and a workbook without a path falls back to its name
        // plus .xls.
        if (save.value_or(false) && !book_->saved()) {
            if (book_->readOnly()) readOnlyFailure();
            if (auto name = call.optText(1)) saveTo(app_->resolve(*name), false);
            else saveTo(book_->path().empty() ? app_->resolve(book_->name() + u".xls") : book_->path(), false);
        }
        // Closing comes last, so a save that throws leaves the workbook open with its changes.
        app_->close(book_);
    }

    // Mode (2 read/write, 3 read-only), WritePassword, Notify
    void changeFileAccess(Call& call) {
        // A missing mode becomes 0, which is neither 2 nor 3 and so fails below.
        long mode = call.optLong(0).value_or(0);
        sheet::Workbook& b = *book_;
        if (mode == 3) {
            app_->unlock(b);
            b.setReadOnly(true);
            return;
        }
        if (mode != 2) sheet::fail(u"ChangeFileAccess method of Workbook class failed");
        // A workbook that is already writable returns before the password is looked at, so a wrong
        // password does no harm then.
        if (!b.readOnly()) return;
        if (b.writePasswordHash && sheet::passwordHash(call.optText(1).value_or(u"")) != b.writePasswordHash)
            sheet::fail(kWrongPassword);
        // While another program holds the file it stays read-only; Notify is not honoured.
        if (app_->lock(b)) b.setReadOnly(false);
    }

    AppPtr app_;
    BookPtr book_;
};

class Worksheets final : public DispatchObject {
public:
    Worksheets(AppPtr app, BookPtr book) : app_(std::move(app)), book_(std::move(book)) {}

protected:
    const Member* members() const override {
        static const Member m[] = {{L"Count", dispid::Count}, {L"Item", dispid::Item}, {L"Add", dispid::Add},
                                   {L"Application", dispid::Application}, {nullptr, 0}};
        return m;
    }

    void invoke(Call& call) override {
        if (book_->closed()) failHr(RPC_E_DISCONNECTED);
        call.requireGet();
        // This is the workbook's own list, not a copy, so add can reorder the sheets through the
        // same accessor.
        auto& sheets = book_->sheets();
        switch (call.id()) {
        case dispid::Count: return call.result(static_cast<long>(sheets.size()));
        case dispid::Default:
        case dispid::Item: {
            const VARIANT* which = call.arg(0);
            if (!which) failHr(DISP_E_PARAMNOTFOUND);
            SheetPtr s;
            // A string is taken as a sheet name even if it looks like a number: "2" looks for a
            // sheet called 2, while the number 2 picks the second sheet.
            if (which->vt == VT_BSTR) {
                s = book_->sheet(toText(which->bstrVal));
            } else {
                long index = asLong(*which);
                // Clients count from 1, so index 1 is sheets[0]. The range is checked before the
                // cast to size_t, where 0 or a negative index would wrap to a huge one. A miss
                // leaves s null and shares the error below with unknown names.
                if (index >= 1 && index <= static_cast<long>(sheets.size())) s = sheets[static_cast<size_t>(index - 1)];
            }
            if (!s) sheet::fail(u"", sheet::kBadIndex);
            return call.result(newWorksheet(app_, book_, s));
        }
        case dispid::Add: return call.result(newWorksheet(app_, book_, add(call)));
        case dispid::Application: return call.result(newApplicationObject(app_));
        default: failHr(DISP_E_MEMBERNOTFOUND);
        }
    }

private:
    // Before, After, Count, Type
    SheetPtr add(const Call& call) {
        auto& sheets = book_->sheets();
        // Turns Before or After into a zero-based place in the list. A missing argument gives no
        // place, while anything that is not a worksheet of this workbook fails the call.
        auto position = [&](size_t i) -> std::optional<size_t> {
            const VARIANT* v = call.arg(i);
            if (!v) return std::nullopt;
            SheetPtr s = v->vt == VT_DISPATCH ? worksheetOf(v->pdispVal) : nullptr;
            auto it = std::find(sheets.begin(), sheets.end(), s);
            if (!s || it == sheets.end()) sheet::fail(u"Add method of Sheets class failed");
            return static_cast<size_t>(it - sheets.begin());
        };
        // Both places and the count are checked before the first sheet is added, so bad arguments
        // leave the workbook unchanged. If both are given, Before wins.
        std::optional<size_t> before = position(0), after = position(1);
        long count = call.optLong(2).value_or(1);
        if (const VARIANT* type = call.arg(3); type && asLong(*type) != -4167) // only worksheets
            sheet::fail(u"Add method of Sheets class failed");
        if (count < 1 || count > 255) sheet::fail(u"Add method of Sheets class failed");
        SheetPtr last;
        for (long i = 0; i < count; ++i) {
            last = book_->addSheet(); // placed before the active sheet
            if (before || after) {
                // Taking the new sheet out first restores the list the places were measured in.
                // With sheets A, B, C and After A, at is 1: the first new sheet gives A, X, B, C
                // and the second A, Y, X, B, C. Later sheets thus land in front of earlier ones,
                // and the last one made is returned.
                sheets.erase(std::find(sheets.begin(), sheets.end(), last));
                size_t at = before ? *before : *after + 1;
                sheets.insert(sheets.begin() + static_cast<long>(std::min(at, sheets.size())), last);
            }
        }
        return last;
    }

    AppPtr app_;
    BookPtr book_;
};

} // namespace

IDispatch* newWorkbook(const AppPtr& app, const BookPtr& book) { return new Workbook(app, book); }
IDispatch* newWorksheets(const AppPtr& app, const BookPtr& book) { return new Worksheets(app, book); }

} // namespace standin
