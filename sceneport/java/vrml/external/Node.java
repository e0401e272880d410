package vrml.external;

import vrml.external.field.EventIn;
import vrml.external.field.EventOut;

/** A node of the world; the native library keeps the node itself. */
public class Node {
    public int cBrowser;
    public int cNode;

    public Node(int browser, int node) {
        cBrowser = browser;
        cNode = node;
    }

    public native EventIn getEventIn(String name);
    public native EventOut getEventOut(String name);
    public native String getType();
    public native void nFinalize();

    protected void finalize() throws Throwable {
        nFinalize();
        super.finalize();
    }
}
