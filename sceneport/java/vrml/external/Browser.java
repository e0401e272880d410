package vrml.external;

import vrml.external.exception.InvalidVrmlException;

/** The world shown in one canvas, as the External Authoring Interface sees it. */
public class Browser {
    /** Id of this world in the native library; -1 names none. */
    public int cBrowser = -1;

    public Browser() {
    }

    public native Node createNode(String vrmlText);
    public native Node getNode(String name);
    public native void addNode(Node node);
    public native String getString(int code);
    public native void setString(int code, String value);
    public native int getUiMode();
    public native void nLoadURL(String url, String parameter);
    public native void save(String fileName);
    public native boolean saveWorld(String fileName);
    public native boolean getBoolean(int code);
    public native void setBoolean(int code, boolean value);
    public native boolean setFullscreen(boolean fullscreen);
    public native float getCurrentSpeed();
    public native float getCurrentFrameRate();
    public native int setTimerInterval(int milliseconds);
    public native boolean setNodeEventIn(String node, String eventIn, String value);
    public native String getNodeEventOut(String node, String eventOut);
    public native int getObject(int unused);
    public native Node[] createVrmlFromString(String vrmlText) throws InvalidVrmlException;
    public native void getViewpointByValue(float[] position, float[] orientation, int mode);
    public native void setViewpointByValue(float[] position, float[] orientation, int mode);
    public native void openPreferences(int page);
    public native void setUiMode(int mode);
    public native int adviseOnUrlChanged(Object observer, Object userData);
    public native void addRoute(Node fromNode, String eventOut, Node toNode, String eventIn);
    public native void deleteRoute(Node fromNode, String eventOut, Node toNode, String eventIn);
    public native int computeRayHit(float[] start, float[] end, float[] hit, Node[] hitNode);
    public native boolean getNodeBoundingBox(Node node, int mode, float[] min, float[] max);
    public native void nCreateVrmlFromURL(String[] url, Node node, String eventIn);
    public native boolean setViewpointFollow(Node node, float[] offset, int mode);
    public native int getEventIn(int node);
    public native int getEventOut(int node);
    public native int getNodeName(int node);
    public native boolean removeNode(Node node);
    public native void replaceWorld(Node[] nodes);
    public native void setMyAvatarNode(Node node);
    public native Node getMyAvatarNode();
    public native Node getWorld();
    public native void setNodeName(Node node, String name);
}
