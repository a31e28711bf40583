package com.games.apps.main;

import java.util.ArrayList;
import java.util.List;

/** Test double of the host app's activity: records every call with its Java argument types, and can
 *  be told to throw from one method. */
public class MainPanelActivity {
    public static MainPanelActivity ctx = new MainPanelActivity();

    private static final List<String> calls = new ArrayList<>();
    private static String failing = null;
    private static boolean signedIn = false;

    public static void reset() {
        ctx = new MainPanelActivity();
        calls.clear();
        failing = null;
        signedIn = false;
    }

    public static void clearCtx() { ctx = null; }

    /** The next call of this method throws an IllegalStateException. */
    public static void failNext(String method) { failing = method; }

    /** The calls since the last take, one per line. */
    public static String takeCalls() {
        String all = String.join("\n", calls);
        calls.clear();
        return all;
    }

    private static void enter(String method, String call) {
        calls.add(call);
        if (method.equals(failing)) {
            failing = null;
            throw new IllegalStateException(method + " told to fail");
        }
    }

    public boolean isLogin() {
        enter("isLogin", "isLogin()");
        return signedIn;
    }

    public void onSignInButtonClicked() {
        enter("onSignInButtonClicked", "onSignInButtonClicked()");
        signedIn = true;
    }

    public void onShowLeaderboardsRequested() {
        enter("onShowLeaderboardsRequested", "onShowLeaderboardsRequested()");
    }

    public void submitScoreOnGBoard(int score, String board) {
        enter("submitScoreOnGBoard", "submitScoreOnGBoard(int " + score + ", String " + board + ")");
    }

    public void hideSplashView() {
        enter("hideSplashView", "hideSplashView()");
    }

    /** Answers with the message and its length in UTF-16 units, so the caller sees Java's own view of it. */
    public String ShareOption(String message) {
        enter("ShareOption", "ShareOption(String " + message + ")");
        return "shared " + message.length() + ": " + message;
    }
}
