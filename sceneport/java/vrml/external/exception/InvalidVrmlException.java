package vrml.external.exception;

/** Thrown when VRML text cannot be turned into nodes. */
public class InvalidVrmlException extends Exception {
    private static final long serialVersionUID = 1L;

    public InvalidVrmlException(String message) {
        super(message);
    }
}
