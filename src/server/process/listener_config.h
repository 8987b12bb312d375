// The configuration as the listener holds it. The files are read once into a snapshot
// (config_snapshot.h) when no writer holds one open, checked once, and handed to the client
// handlers started from then on; the listener notices an edit by the files' identity, size and
// times at each connection and each poll round, and a connection never waits for one: while a
// file is being written, it is served on the files checked before. A snapshot found invalid
// refuses every new connection (the reasons logged once, when it is taken) until an edit puts it
// right. So does one that lacks a guard ([Access], [Encryption], TmpDsn = no or local) that the
// start or the last SIGHUP read, until SIGHUP takes the files as they are. An edit taken logs the
// files it changed and what a start warns about. SIGHUP also reads afresh the limits the listener
// applies itself: MaxClients, MaxLoginsPerPeer and the login throttle's settings; a SIGHUP that
// finds the files invalid keeps those in force.
//
// Threads: the poll thread takes and hands out snapshots; listener_limits and
// listener_config_request_reload from any thread.
#pragma once

#include <memory>

#include "server/process/login_throttle.h"

class Config;
class CfgSnapshot;

// What the listener applies itself.
struct ListenerLimits {
    int max_clients = 0;
    int max_logins_per_peer = 0;
    LoginThrottleSettings throttle;
};
ListenerLimits listener_limits();

// What listener_config_start returns when a stop ended its wait.
constexpr int LISTENER_CONFIG_STOPPED = 2;

// The start's reading of the files (path: -c's, or null for the default): waits (a while) for a
// writer to close them, then reads and checks them into *config, which keeps its snapshot for the
// status pages. Returns Config::Setup's result (1 also when a file stayed open to a writer or
// could not be read, or when VREXODBCD_SETTLE_MS is bad), or LISTENER_CONFIG_STOPPED.
int listener_config_start(const char* path, std::unique_ptr<Config>* config);
// Once the start's checks have passed: its guards and limits are the ones in force.
void listener_config_started(const Config& config);

// The snapshot a new connection's handler gets, a complete edit taken first (never waiting for
// one still being written); null when the configuration is invalid (the refusal is logged).
const CfgSnapshot* listener_config_for_connection();
// Each poll round: a complete edit is taken; a requested reload is made.
void listener_config_poll();
// SIGHUP: the next poll round reads the files afresh.
void listener_config_request_reload();
// Forgets the snapshots and limits (the listener's clean-up).
void listener_config_reset();
