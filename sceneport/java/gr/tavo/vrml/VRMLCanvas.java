package gr.tavo.vrml;

import java.awt.Canvas;
import java.awt.Graphics;
import vrml.external.Browser;

/**
 * A heavyweight canvas that shows a VRML world through the native library Sceneport.
 * The library hosts the VRML control in a child window of this canvas's native window.
 */
public class VRMLCanvas extends Canvas {
    private static final long serialVersionUID = 1L;

    static {
        System.loadLibrary("Sceneport");
    }

    /** The world shown here; set by initNativeObject. */
    public Browser browser;
    /** Set by the library when the world could not be started. */
    public boolean errorOccurred;

    public void addNotify() {
        super.addNotify();
        initNativeObject();
    }

    public void removeNotify() {
        saveNativeObject();
        super.removeNotify();
    }

    public void paint(Graphics g) {
        paintNativeObject();
    }

    public void setVisible(boolean visible) {
        super.setVisible(visible);
        setNativeVisible(visible);
    }

    /** The rendered picture: red, green, blue and 255 per pixel, rows from the top. */
    public int[] getCurrentImage() {
        return nativeGetCurrentImageArray();
    }

    protected void finalize() throws Throwable {
        nativeFinalize();
        super.finalize();
    }

    public native boolean initNativeObject();
    public native boolean paintNativeObject();
    public native void saveNativeObject();
    public native void setNativeVisible(boolean visible);
    public native int[] nativeGetCurrentImageArray();
    public native void nativeFinalize();
}
