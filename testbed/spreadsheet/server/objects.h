// The automation objects of the stand-in: Application, Workbooks, Workbook,
// Worksheets, Worksheet and Range, each answering its members by DISPID.
#pragma once

#include "com.h"

#include <map>
#include <memory>
#include <vector>

namespace standin {

// Member numbers as the application's type library has them.
namespace dispid {
inline constexpr DISPID Default = 0, Value = 6, Name = 0x6E, Clear = 0x6F, ClearFormats = 0x70, ClearContents = 0x71,
                        Delete = 0x75, Count = 0x76, Text = 0x8A, Application = 0x94, Parent = 0x96, Item = 0xAA,
                        Add = 0xB5, NumberFormat = 0xC1, Range = 0xC5, Address = 0xEC, Cells = 0xEE,
                        ClearNotes = 0xEF, Column = 0xF0, Columns = 0xF1, Row = 0x101, Rows = 0x102,
                        Formula = 0x105, HasArray = 0x10A, HasFormula = 0x10B, Close = 0x115, Protect = 0x11A,
                        Save = 0x11B, SaveAs = 0x11C, Unprotect = 0x11D, CreateBackup = 0x11F, FullName = 0x121,
                        Path = 0x123, ProtectContents = 0x124, ReadOnly = 0x128, ReadOnlyRecommended = 0x129,
                        Saved = 0x12A, Quit = 0x12E, DisplayAlerts = 0x157, Worksheet = 0x15C, UsedRange = 0x19C,
                        Sheets = 0x1E5, Index = 0x1E6, Worksheets = 0x1EE, Workbooks = 0x23C, FormulaArray = 0x24A,
                        ProtectStructure = 0x24C, Open = 0x2AA, ChangeFileAccess = 0x3DD, DefaultFilePath = 0x40E,
                        NoteText = 0x467;
} // namespace dispid

// What one running application holds: its open workbooks, settings and file locks.
struct AppState {
    std::vector<std::shared_ptr<sheet::Workbook>> books;
    std::map<const sheet::Workbook*, owners::UniqueFile> locks; // files of workbooks open for writing
    bool displayAlerts = true;
    sheet::Text defaultFilePath;
    int nextBookNumber = 1;
    int promptsCancelled = 0; // prompts an unattended user could not answer
    bool quitting = false;

    sheet::Text resolve(const sheet::Text& fileName) const;
    std::shared_ptr<sheet::Workbook> bookAt(const sheet::Text& fullPath) const;
    // Takes the write lock on the workbook's file; false when another program holds it.
    bool lock(const sheet::Workbook&);
    void unlock(const sheet::Workbook&);
    void close(const std::shared_ptr<sheet::Workbook>&);
    void write(sheet::Workbook&, const sheet::Text& fullPath);
};

using AppPtr = std::shared_ptr<AppState>;
using BookPtr = std::shared_ptr<sheet::Workbook>;
using SheetPtr = std::shared_ptr<sheet::Worksheet>;

IDispatch* newApplication(); // the class factory's product
IDispatch* newApplicationObject(const AppPtr&);
IDispatch* newWorkbooks(const AppPtr&);
IDispatch* newWorkbook(const AppPtr&, const BookPtr&);
IDispatch* newWorksheets(const AppPtr&, const BookPtr&);
IDispatch* newWorksheet(const AppPtr&, const BookPtr&, const SheetPtr&);
enum class CountBy { Cells, Rows, Columns };
IDispatch* newRange(const AppPtr&, const BookPtr&, const SheetPtr&, const sheet::Rect&, CountBy = CountBy::Cells);

// Our own range or worksheet behind an IDispatch handed back by a client; null when it is not ours.
struct RangeTarget { SheetPtr sheet; sheet::Rect rect; };
std::optional<RangeTarget> rangeOf(IDispatch*);
SheetPtr worksheetOf(IDispatch*);

// Asks for the application to end once the current call has been answered.
void requestQuit();

// Value conversion between cells and automation values.
sheet::Entry toEntry(const VARIANT&);
sheet::Grid<sheet::Entry> toEntries(const VARIANT&);
void fromValue(const sheet::TypedValue&, VARIANT* out);
void fromGrid(const sheet::Grid<sheet::TypedValue>&, VARIANT* out);
void fromTexts(const sheet::Grid<sheet::Text>&, VARIANT* out);

} // namespace standin
