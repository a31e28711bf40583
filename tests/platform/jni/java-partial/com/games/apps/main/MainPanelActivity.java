package com.games.apps.main;

/** An older build of the host app's activity: it has no hideSplashView. */
public class MainPanelActivity {
    public static MainPanelActivity ctx = new MainPanelActivity();

    public boolean isLogin() { return true; }

    public void onSignInButtonClicked() {}

    public void onShowLeaderboardsRequested() {}

    public void submitScoreOnGBoard(int score, String board) {}

    public String ShareOption(String message) { return message; }
}
