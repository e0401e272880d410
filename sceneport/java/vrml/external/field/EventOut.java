package vrml.external.field;

import vrml.external.Node;

/** A field of the world that Java may read and watch. */
public class EventOut {
    public int cBrowser;
    public int cEvent;

    /** Made by the native library with the field's type code, the world and the field ids. */
    public static EventOut newEventOut(int type, int browser, int event) {
        EventOut e = new EventOut();
        e.cBrowser = browser;
        e.cEvent = event;
        return e;
    }

    /** Called by the native library, on a thread of its own, after an advised field changed. */
    public void callback(double millisecondsOfDay) {
    }

    public native void advise();
    public native float get1Float(int index);
    public native int get1Int(int index);
    public native String get1String(int index);
    public native boolean getBoolean();
    public native void getFloat(int count, float[] out);
    public native void getInt(int[] out);
    public native int getSize();
    public native void nFinalize();
    public native Node get1Node(int index);
    public native byte getByte(int index);
    public native void getNode(Node[] out);
    public native void getString(String[] out);
    public native double getTime();

    protected void finalize() throws Throwable {
        nFinalize();
        super.finalize();
    }
}
