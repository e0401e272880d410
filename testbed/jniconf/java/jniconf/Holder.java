package jniconf;

// Fields of two types, for field probes (a field ID of another class, another type).
public class Holder {
    int number = 7;
    String text = "seven";
}
