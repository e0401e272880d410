package jniconf;

// Fields of two types and a static one, for field probes (a field ID of another class, another
// type, a static field ID used on an object).
public class Holder {
    int number = 7;
    String text = "seven";
    static int instances = 3;
}
