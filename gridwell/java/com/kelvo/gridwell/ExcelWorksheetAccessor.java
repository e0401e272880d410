package com.kelvo.gridwell;

import java.awt.Rectangle;
import java.util.Vector;

/**
 * Drives the spreadsheet application through the native library Gridwell.
 * All instances share one current application, workbook, worksheet and range,
 * held by the library; calls must not overlap.
 */
public class ExcelWorksheetAccessor {
    static {
        System.loadLibrary("Gridwell");
    }

    /** Texts for the message keys the native side raises. */
    public String getMessageString(String key) {
        switch (key) {
            case "message1": return "The list of worksheet names could not be built.";
            case "message2": return "The cells read from the spreadsheet could not be turned into a table.";
            case "message3": return "The value cannot be written to the spreadsheet.";
            default: return key;
        }
    }

    // application, workbooks and worksheets
    public native void _openXLApplication();
    public native void _closeXLApplication();
    public native String _newWorkbook(String fileName, String password);
    public native String _openWorkbook(String fileName, String password);
    public native void _closeWorkbook(boolean saveChanges);
    public native void _setXLWorkbook(String workbookName);
    public native void _setXLWorksheet(String worksheetName);
    public native String[] _getWorksheets();
    public native void _insertWorksheet(String worksheetName);
    public native void _removeWorksheet();
    public native boolean _isWorkbookSaved();
    public native boolean _isWorkbookProtected();
    public native boolean _isWorksheetProtected();
    public native void _unProtectWorkbook(String password);
    public native void _unProtectWorksheet(String password);
    public native boolean _isFileAlreadyLocked(String filePath);
    public native boolean _changeFileAccess(String writePassword);

    // range selection, position and size
    public native void _setRangePtr();
    public native void _setRangePtr(String address);
    public native void _setRangePtr(int row, int column);
    public native void _setRangePtr(int row1, int column1, int row2, int column2);
    public native Rectangle _getRangeIndex();
    public native Rectangle _getUsedRangeIndex();

    // the range
    public native Vector _getRangeValue();
    public native Vector _getRangeFormula();
    public native Vector _getRangeText();
    public native Object _getRangeDefaultText();
    public native Object _getRangeFormat();
    public native String _getRangeNote();
    public native Boolean _hasArray();
    public native Boolean _hasFormula();
    public native void _setRangeValue(Object value);
    public native void _setRangeFormula(Object formula);
    public native void _setRangeFormat(String format);
    public native void _setRangeNote(String note);
    public native void _clear();
    public native void _clearContents();
    public native void _clearFormats();
    public native void _clearNotes();
    public native void _createNamedRange(String name);

    // the first cell of the range
    public native Object _getCellValue();
    public native Object _getCellFormula();
    public native Object _getCellText();
    public native Object _getCellFormat();
    public native String _getCellNote();
    public native Boolean _hasArray_Cell();
    public native Boolean _hasFormula_Cell();
    public native void _setCellValue(Object value);
    public native void _setCellFormula(String formula);
    public native void _setCellFormat(String format);
    public native void _setCellNote(String note);
    public native void _clearCell();
    public native void _clearCellContents();
    public native void _clearCellFormats();
    public native void _clearCellNotes();
    public native void _createNamedCell(String name);
}
