/*
 * Finds out whether a loopback port is free, held by the given process or held by another. The
 * inodes of matching listening sockets are gathered from both kernel tables into one set, then
 * compared with the socket inodes behind the process's descriptors. The tables and the descriptors
 * are read one after the other, so the answer is a snapshot.
 */
#include "speech/port_holder.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <system_error>

namespace dorva::speech {

namespace {

constexpr const char* kListening = "0A";

// The kernel prints each 32-bit word of an address as the number its bytes in
// memory make on this machine, so a word compares with an address's stored form.
std::uint32_t word(const std::string& hex, std::size_t at) {
    return static_cast<std::uint32_t>(std::strtoul(hex.substr(at, 8).c_str(), nullptr, 16));
}

bool reaches_ipv4_loopback(const std::string& address) {
    const std::uint32_t loopback = htonl(INADDR_LOOPBACK);
    // Eight digits are an IPv4 address, 32 an IPv6 one.
    if (address.size() == 8) return word(address, 0) == loopback || word(address, 0) == htonl(INADDR_ANY);
    if (address.size() != 32) return false;
    std::array<std::uint32_t, 4> w{word(address, 0), word(address, 8), word(address, 16), word(address, 24)};
    bool any = w == std::array<std::uint32_t, 4>{0, 0, 0, 0};
    bool mapped = w == std::array<std::uint32_t, 4>{0, 0, htonl(0xFFFF), loopback};
    return any || mapped;
}

// Inodes of the listening sockets in one table that a connection to 127.0.0.1:port can reach.
void add_listeners(const char* table, int port, std::set<unsigned long>& inodes) {
    std::ifstream in(table);
    std::string line;
    std::getline(in, line);  // the column names
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout;
        unsigned long inode = 0;
        // The inode is the tenth column; a row that ends sooner or does not parse is skipped.
        if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode))
            continue;
        auto colon = local.find(':');
        if (colon == std::string::npos || state != kListening) continue;
        // The port column is hexadecimal: 1F90 is port 8080.
        if (std::strtol(local.substr(colon + 1).c_str(), nullptr, 16) != port) continue;
        if (reaches_ipv4_loopback(local.substr(0, colon))) inodes.insert(inode);
    }
}

std::set<unsigned long> sockets_of(pid_t process) {
    std::set<unsigned long> inodes;
    std::error_code error;
    const std::string prefix = "socket:[";
    // If the folder cannot be opened the loop does not run, and the empty set makes the caller
    // answer Other.
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(process) + "/fd", error)) {
        std::string target = std::filesystem::read_symlink(entry.path(), error).string();
        // A descriptor closed since the listing fails to resolve and is passed over.
        if (!error && target.starts_with(prefix))
            inodes.insert(std::strtoul(target.c_str() + prefix.size(), nullptr, 10));
    }
    return inodes;
}

}  // namespace

PortHolder loopback_port_holder(int port, std::optional<pid_t> process) {
    std::set<unsigned long> listeners;
    add_listeners("/proc/net/tcp", port, listeners);
    add_listeners("/proc/net/tcp6", port, listeners);
    if (listeners.empty()) return PortHolder::Nobody;
    if (!process) return PortHolder::Other;
    const std::set<unsigned long> own = sockets_of(*process);
    // One foreign socket is enough: with listeners {41, 57} and own {41} the answer is Other.
    for (unsigned long inode : listeners)
        if (inode == 0 || !own.contains(inode)) return PortHolder::Other;
    return PortHolder::Process;
}

}  // namespace dorva::speech
