// The connect (202) and login (203) dialogs reached through SQLDriverConnect with a window handle,
// on the scripted host: how they are filled and where the focus goes, what they hand to the login
// (against the scripted peer), a cancel, and what may still be missing after OK.
#include <gtest/gtest.h>

#include <sqlext.h>

#include <string>
#include <vector>

#include "driver/connect_string/string_connect.h"
#include "driver/setup/dialog_actions.h"

namespace {

using vrex_test::Click;
using vrex_test::StubPeer;
using vrex_test::Tick;
using vrex_test::Type;

class ConnectDialogs : public vrex_test::StringConnect {
  protected:
    void SetUp() override {
        StringConnect::SetUp();
        SetDialogHost(&host_);
    }
    void TearDown() override {
        SetDialogHost(nullptr);
        StringConnect::TearDown();
    }
    vrex_test::Call Shown(const std::string& in, SQLUSMALLINT completion) {
        return Driver(in, completion, 512, &window_);
    }
    std::string Completed(const StubPeer& peer, const std::string& dsn, const std::string& tail) {
        return "DSN=" + dsn + ";Server=127.0.0.1;Service=" + peer.port() +
               ";Charset=ISO8859-1;Quoting=0;Bulkfetch=1;Protocol=A03;" + tail;
    }

    ScriptedDialogHost host_;
    int window_ = 0;
};

TEST_F(ConnectDialogs, PromptShowsTheSettingsAndLogsInWithWhatTheUserLeft) {
    StubPeer peer;
    const std::string dsn = StartLoginScript(peer, "joe", "pw2");
    host_.AddScript({Type(306, "pw2"), Click(kIdOk)});
    const vrex_test::Call c = Shown("DSN=" + dsn + ";UID=joe;PWD=old", SQL_DRIVER_PROMPT);
    EXPECT_EQ(c.rc, SQL_SUCCESS) << Diag();
    EXPECT_EQ(c.out, Completed(peer, dsn, "UID=joe;Password=Yes;PWD=pw2"));
    const std::vector<std::string> expected = {"run 202",
                                               "move 332 244 360 280",
                                               "fill 301 " + dsn,
                                               "limit 301 255",
                                               "fill 303 127.0.0.1",
                                               "limit 303 255",
                                               "fill 304 " + peer.port(),
                                               "limit 304 31",
                                               "fill 305 joe",
                                               "limit 305 31",
                                               "fill 306 old",
                                               "limit 306 31",
                                               "check 307 off",
                                               "focus 306",
                                               "type 306 pw2",
                                               "click 1",
                                               "end 1"};
    EXPECT_EQ(host_.log(), expected);
    EXPECT_EQ(vrexdrv::ApiDisconnect(dbc_), SQL_SUCCESS);
    EXPECT_EQ(peer.Finish(), "");
}

TEST_F(ConnectDialogs, MissingServiceTakesTheFocusAndCancelQueuesNothing) {
    host_.AddScript({Click(kIdCancel)});
    EXPECT_EQ(Shown("DSN=nowhere;Server=db1;Service=;", SQL_DRIVER_COMPLETE).rc, SQL_NO_DATA);
    EXPECT_TRUE(host_.Logged("focus 304"));
    EXPECT_TRUE(host_.Logged("end 0"));
    EXPECT_FALSE(host_.Logged("run 203"));
    EXPECT_EQ(Diag(), "");
}

TEST_F(ConnectDialogs, WhatTheLoginDialogCannotGiveIsNamedAfterOk) {
    host_.AddScript({Tick(307, true), Type(304, ""), Click(kIdOk)});
    EXPECT_EQ(Shown("DSN=nowhere;Server=;UID=;", SQL_DRIVER_COMPLETE_REQUIRED).rc, SQL_ERROR);
    EXPECT_TRUE(host_.Logged("focus 303"));
    EXPECT_FALSE(host_.Logged("run 203"));
    EXPECT_EQ(Diag(), "IM007 3047 missing server name");
    EXPECT_EQ(conn().protocol, 7) << "the A02 box read back";
}

TEST_F(ConnectDialogs, LoginDialogAsksForAMissingUser) {
    StubPeer peer;
    const std::string dsn = StartLoginScript(peer, "ann", "pw");
    host_.AddScript({Type(305, "ann"), Type(306, "pw"), Click(kIdOk)});
    const vrex_test::Call c = Shown("DSN=" + dsn + ";UID=;", SQL_DRIVER_COMPLETE);
    EXPECT_EQ(c.rc, SQL_SUCCESS) << Diag();
    EXPECT_EQ(c.out, Completed(peer, dsn, "UID=ann;Password=Yes;PWD=pw"));
    const std::vector<std::string> expected = {
        "run 203",   "move 362 309 300 150", "fill 305 ",   "limit 305 31", "fill 306 ", "limit 306 31",
        "focus 305", "type 305 ann",         "type 306 pw", "click 1",      "end 1"};
    EXPECT_EQ(host_.log(), expected);
    EXPECT_EQ(vrexdrv::ApiDisconnect(dbc_), SQL_SUCCESS);
    EXPECT_EQ(peer.Finish(), "");
}

TEST_F(ConnectDialogs, LoginDialogWithAUserFocusesThePassword) {
    host_.AddScript({Click(kIdCancel)});
    EXPECT_EQ(Shown("DSN=nowhere;UID=joe;Password=Yes", SQL_DRIVER_COMPLETE).rc, SQL_NO_DATA);
    EXPECT_EQ(host_.log().front(), "run 203");
    EXPECT_TRUE(host_.Logged("fill 305 joe"));
    EXPECT_TRUE(host_.Logged("focus 306"));
    EXPECT_EQ(Diag(), "");
}

TEST_F(ConnectDialogs, ConnectDialogThenLoginDialog) {
    StubPeer peer;
    const std::string dsn = StartLoginScript(peer, "joe", "pw");
    host_.AddScript({Type(305, ""), Click(kIdOk)});
    host_.AddScript({Type(305, "joe"), Type(306, "pw"), Click(kIdOk)});
    const vrex_test::Call c = Shown("DSN=" + dsn, SQL_DRIVER_PROMPT);
    EXPECT_EQ(c.rc, SQL_SUCCESS) << Diag();
    EXPECT_TRUE(host_.Logged("run 202"));
    EXPECT_TRUE(host_.Logged("run 203"));
    EXPECT_EQ(c.out, Completed(peer, dsn, "UID=joe;Password=Yes;PWD=pw"));
    EXPECT_EQ(vrexdrv::ApiDisconnect(dbc_), SQL_SUCCESS);
    EXPECT_EQ(peer.Finish(), "");
}

} // namespace
