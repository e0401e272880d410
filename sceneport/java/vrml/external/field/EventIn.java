package vrml.external.field;

import vrml.external.Node;

/** A field of the world that Java may set. */
public class EventIn {
    public int cBrowser;
    public int cEvent;

    /** Made by the native library with the field's type code, the world and the field ids. */
    public static EventIn newEventIn(int type, int browser, int event) {
        EventIn e = new EventIn();
        e.cBrowser = browser;
        e.cEvent = event;
        return e;
    }

    public native void nFinalize();
    public native void set1Float(int index, float[] value);
    public native void set1Int(int index, int value);
    public native void set1Node(int index, Node node);
    public native void set1String(int index, String value);
    public native void setBoolean(boolean value);
    public native void setFloat(int count, float value);
    public native void setFloatArray(int count, float[] values);
    public native void setImage(int width, int height, int components, int count, byte[] pixels);
    public native void setInt(int count, int[] values);
    public native void setNode(int count, Node[] nodes);
    public native void setString(int count, String[] values);
    public native void setTime(double value);

    protected void finalize() throws Throwable {
        nFinalize();
        super.finalize();
    }
}
