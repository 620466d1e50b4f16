// Stands in for the transport client's entry class. The first text chooses
// what happens: "return:N" returns N, "throw" throws, anything else returns
// 0. Every call's texts are kept for the test to read.
public class Send {
    public static String[] received = null;
    public static int calls = 0;

    public static int scenario_1(String[] texts) {
        received = texts.clone();
        calls++;
        String first = texts.length > 0 ? texts[0] : null;
        if ("throw".equals(first)) {
            throw new IllegalStateException("thrown on request");
        }
        if (first != null && first.startsWith("return:")) {
            return Integer.parseInt(first.substring("return:".length()));
        }
        return 0;
    }
}
