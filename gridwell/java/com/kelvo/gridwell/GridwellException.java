package com.kelvo.gridwell;

/** Raised by the native side of {@link ExcelWorksheetAccessor} for every spreadsheet failure. */
public class GridwellException extends RuntimeException {
    private static final long serialVersionUID = 1L;

    public GridwellException(String message) {
        super(message);
    }
}
