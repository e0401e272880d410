package jniconf;

// The Java object a native thread calls back into through a global reference.
public class Listener {
    int count;
    String last;

    public synchronized void onEvent(String text) {
        count++;
        last = text;
    }
}
