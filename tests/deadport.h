#pragma once

// Loopback ports a test owns so that nothing answers there, whatever else the machine serves (a
// user's emulator fleet, services on low ports). Each call holds a port of its own until the
// process ends; a child process started by the test meets the same silence.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

inline uint16_t holdPort(int type, const char *address)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    socklen_t length = sizeof a;
    const int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
    if (fd < 0 || ::inet_pton(AF_INET, address, &a.sin_addr) != 1
        || ::bind(fd, reinterpret_cast<const sockaddr *>(&a), sizeof a) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &length) != 0) {
        std::fprintf(stderr, "cannot hold a port on %s\n", address);
        std::abort();
    }
    return ntohs(a.sin_port); // the descriptor stays open: the port stays ours
}

// A TCP port bound and never listened on: a connection to it is refused at once.
inline uint16_t deadPort(const char *address = "127.0.0.1")
{
    return holdPort(SOCK_STREAM, address);
}

// A UDP port that takes datagrams and never answers: a search sent there finds nothing.
inline uint16_t silentUdpPort(const char *address = "127.0.0.1")
{
    return holdPort(SOCK_DGRAM, address);
}
