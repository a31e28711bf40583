package com.games.apps.main;

/** A host activity that declares its instance field as a plain Object, beside fields that are no
 *  object or not static. */
public class MainPanelActivity {
    public static Object ctx = new MainPanelActivity();
    public static int count = 3;
    public String label = "instance";
    private static Object hidden = "private";

    private static int signIns = 0;

    public boolean isLogin() { return signIns > 0; }

    public void onSignInButtonClicked() { ++signIns; }

    public void onShowLeaderboardsRequested() {}

    public void submitScoreOnGBoard(int score, String board) {}

    public void hideSplashView() {}

    public String ShareOption(String message) { return "object ctx: " + message; }

    static Object hiddenValue() { return hidden; }
}
