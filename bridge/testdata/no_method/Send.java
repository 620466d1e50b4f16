// A class "Send" whose scenario_1 has another signature.
public class Send {
    public static int scenario_1(String text) {
        return 0;
    }
}
