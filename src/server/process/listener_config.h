// The configuration as the listener holds it. The files are read once into a snapshot
// (config_snapshot.h) when an edit has stood still for the settle time, checked once, and handed
// to the client handlers started from then on; the listener notices an edit by the files' identity,
// size and times at each connection and each poll round. A snapshot found invalid refuses every
// new connection (the reasons logged once, when it is taken) until an edit puts it right. So does
// one that lacks a guard section ([Access], [Encryption]) that the start or the last SIGHUP read,
// until SIGHUP takes the files as they are. SIGHUP also reads afresh the limits the listener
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

// The start's reading of the files (path: -c's, or null for the default): waits for them to stand
// still, then reads and checks them into *config, which keeps its snapshot for the status pages.
// Returns Config::Setup's result (1 also when the files never stood still).
int listener_config_start(const char* path, std::unique_ptr<Config>* config);
// Once the start's checks have passed: its guards and limits are the ones in force.
void listener_config_started(const Config& config);

// The snapshot a new connection's handler gets, an edit taken first (waiting a little for one that
// has not stood still yet); null when the configuration is invalid (the refusal is logged).
const CfgSnapshot* listener_config_for_connection();
// Each poll round: an edit that has stood still is taken; a requested reload is made.
void listener_config_poll();
// SIGHUP: the next poll round reads the files afresh.
void listener_config_request_reload();
// Forgets the snapshots and limits (the listener's clean-up).
void listener_config_reset();
