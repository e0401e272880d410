package jniconf;

import java.io.BufferedReader;
import java.io.IOException;
import java.io.InputStreamReader;
import java.io.PrintWriter;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.concurrent.TimeUnit;

// Runs the JNI probes in this Java VM under -Xcheck:jni.
//
//   Probes --all <out-file>   every probe: the normal ones together in one child VM, each misuse
//                             probe in a child VM of its own (a misuse may make the VM abort);
//                             writes "name<TAB>kind<TAB>verdict<TAB>result" per probe
//   Probes <name>...          runs the named probes in this VM, one "BEGIN" and "RESULT" line each
//
// The verdict of a probe is what the VM said while it ran: "fatal" (a JNI check reported a
// FATAL ERROR and ended the VM), "warning" (a JNI check warned), "crash" (the VM ended
// abnormally without a JNI check saying why), "hang" (the VM did not end after its last
// probe) or "silent".
public final class Probes {
    static { System.loadLibrary("jniconf_probes"); }

    // "normal:<name>" or "misuse:<name>" for every probe of the library.
    static native String[] list();
    // Runs one probe; its result text (normal probes) or what it did (misuse probes).
    static native String run(String name);

    // Java methods the probes call.
    static String echo(String s) { return "<" + s + ">"; }
    static void fail(String message) { throw new IllegalStateException(message); }

    public static void main(String[] args) throws Exception {
        if (args.length == 2 && args[0].equals("--all")) {
            runAll(args[1]);
            return;
        }
        for (String name : args) {
            System.out.println("BEGIN " + name);
            System.out.flush();
            String result = run(name);
            if (result.equals("again")) result = run(name);
            System.out.println("RESULT " + name + " " + result);
            System.out.flush();
        }
        System.out.println("END");
        System.out.flush();
    }

    static final class Outcome {
        String kind, verdict = "silent", result = "-";
    }

    static void runAll(String outFile) throws Exception {
        Map<String, Outcome> outcomes = new LinkedHashMap<>();
        List<String> normal = new ArrayList<>();
        List<String> misuse = new ArrayList<>();
        for (String entry : list()) {
            int colon = entry.indexOf(':');
            Outcome o = new Outcome();
            o.kind = entry.substring(0, colon);
            String name = entry.substring(colon + 1);
            outcomes.put(name, o);
            (o.kind.equals("normal") ? normal : misuse).add(name);
        }
        List<Child> children = new ArrayList<>();
        children.add(new Child(normal));
        for (String name : misuse) children.add(new Child(List.of(name)));
        // Two at a time: the machine is small and each child is a whole VM.
        for (int i = 0; i < children.size(); i += 2) {
            children.get(i).start();
            if (i + 1 < children.size()) children.get(i + 1).start();
            children.get(i).finish(outcomes);
            if (i + 1 < children.size()) children.get(i + 1).finish(outcomes);
        }
        try (PrintWriter w = new PrintWriter(Files.newBufferedWriter(Paths.get(outFile), StandardCharsets.UTF_8))) {
            for (Map.Entry<String, Outcome> e : outcomes.entrySet()) {
                Outcome o = e.getValue();
                w.println(e.getKey() + "\t" + o.kind + "\t" + o.verdict + "\t" + o.result);
            }
        }
    }

    static final class Child {
        final List<String> names;
        Process process;

        Child(List<String> names) { this.names = names; }

        void start() throws IOException {
            List<String> cmd = new ArrayList<>();
            cmd.add(Paths.get(System.getProperty("java.home"), "bin", "java").toString());
            cmd.add("-Xcheck:jni");
            cmd.add("-XX:TieredStopAtLevel=1");
            cmd.add("-XX:+UseSerialGC");
            // A VM ended on purpose leaves no core and no error report behind.
            cmd.add("-XX:-CreateCoredumpOnCrash");
            cmd.add("-XX:ErrorFile=/dev/null");
            cmd.add("-Duser.timezone=" + System.getProperty("user.timezone"));
            cmd.add("-Djava.library.path=" + System.getProperty("java.library.path"));
            cmd.add("-cp");
            cmd.add(System.getProperty("java.class.path"));
            cmd.add(Probes.class.getName());
            cmd.addAll(names);
            process = new ProcessBuilder(cmd).redirectErrorStream(true).start();
        }

        void finish(Map<String, Outcome> outcomes) throws Exception {
            String current = null;
            try (BufferedReader r = new BufferedReader(
                    new InputStreamReader(process.getInputStream(), StandardCharsets.UTF_8))) {
                for (String line; (line = r.readLine()) != null; ) {
                    System.out.println("  | " + line);
                    if (line.equals("END")) {
                        // The probes are done; a VM that does not end now waits for ever.
                        if (!process.waitFor(5, TimeUnit.SECONDS)) {
                            process.destroyForcibly().waitFor();
                            outcomes.get(current).verdict = "hang";
                            return;
                        }
                        break;
                    }
                    if (line.startsWith("BEGIN ")) {
                        current = line.substring(6);
                    } else if (line.startsWith("RESULT " + current + " ")) {
                        outcomes.get(current).result = line.substring(8 + current.length());
                    } else if (current != null) {
                        Outcome o = outcomes.get(current);
                        if (line.contains("FATAL ERROR in native method")) {
                            o.verdict = "fatal";
                        } else if (!o.verdict.equals("fatal") && (line.contains("WARNING in native method")
                                || line.startsWith("WARNING: JNI local refs")
                                || line.contains("Calling other JNI functions in the scope of"))) {
                            o.verdict = "warning";
                        }
                    }
                }
            }
            int rc = process.waitFor();
            if (rc != 0 && current != null && outcomes.get(current).verdict.equals("silent")) {
                outcomes.get(current).verdict = "crash";
            }
        }
    }
}
