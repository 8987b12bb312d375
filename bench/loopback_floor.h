// The round trip a request-reply protocol cannot beat on this machine: a child process (the
// server's handler is one too) answers each 8-byte request on a loopback TCP connection
// (TCP_NODELAY both ends, one send per message) with `reply` bytes. Rates of the server fetch are
// read against it: 20 rows per round trip never go faster than 20 rows per bare round trip.
//
// Threads: loopback_round_trip_us forks; the child makes only system calls on memory allocated
// before the fork and ends with _exit, so it is safe from a threaded program.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <vector>

namespace loopback_floor {

inline bool read_exact(int s, char* p, size_t n) {
    while (n > 0) {
        ssize_t r = ::recv(s, p, n, 0);
        if (r <= 0)
            return false;
        p += r;
        n -= static_cast<size_t>(r);
    }
    return true;
}

inline void no_delay(int s) {
    int one = 1;
    ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

// Microseconds of one round trip, averaged over `trips`; 0 when the connection failed.
inline double loopback_round_trip_us(size_t reply, int trips) {
    int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listener, 1) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        if (listener >= 0)
            ::close(listener);
        return 0;
    }
    std::vector<char> buf(reply > 8 ? reply : 8);
    pid_t child = ::fork();
    if (child == 0) {
        int s = ::accept(listener, nullptr, nullptr);
        if (s >= 0) {
            no_delay(s);
            for (int i = 0; i < trips && read_exact(s, buf.data(), 8); ++i)
                if (::send(s, buf.data(), reply, MSG_NOSIGNAL) != static_cast<ssize_t>(reply))
                    break;
        }
        ::_exit(0);
    }
    double us = 0;
    int c = child > 0 ? ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0) : -1;
    if (c >= 0 && ::connect(c, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
        no_delay(c);
        auto start = std::chrono::steady_clock::now();
        int done = 0;
        while (done < trips && ::send(c, buf.data(), 8, MSG_NOSIGNAL) == 8 &&
               read_exact(c, buf.data(), reply))
            ++done;
        auto secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        us = done == trips ? secs * 1e6 / trips : 0;
    }
    if (c >= 0)
        ::close(c); // ends the child's read when a trip failed
    if (child > 0) {
        ::shutdown(listener, SHUT_RDWR); // a child still in accept returns at once
        ::waitpid(child, nullptr, 0);
    }
    ::close(listener);
    return us;
}

} // namespace loopback_floor
