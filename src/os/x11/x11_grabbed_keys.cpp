/*
 * Holds one process-wide table of key codes per owner, guarded by a mutex, beside an atomic change
 * counter that needs no lock.
 */
#include "os/x11/x11_grabbed_keys.h"

#include <atomic>
#include <mutex>

namespace dorva::os::x11 {

namespace {
std::mutex codes_mutex;
std::map<const void*, std::map<std::string, std::vector<KeyCode>>> codes_by_owner;
std::atomic<unsigned> changes{0};
}  // namespace

void set_grabbed_keycodes(const void* owner, std::map<std::string, std::vector<KeyCode>> codes) {
    std::lock_guard lock(codes_mutex);
    codes_by_owner[owner] = std::move(codes);
}

void drop_grabbed_keycodes(const void* owner) {
    std::lock_guard lock(codes_mutex);
    codes_by_owner.erase(owner);
}

std::vector<KeyCode> grabbed_keycodes(const std::string& key) {
    std::lock_guard lock(codes_mutex);
    std::vector<KeyCode> out;
    // Codes are joined owner by owner and not deduplicated: if two owners both list code 55 for
    // "v", the result holds 55 twice.
    for (const auto& [owner, codes] : codes_by_owner) {
        auto it = codes.find(key);
        if (it != codes.end()) out.insert(out.end(), it->second.begin(), it->second.end());
    }
    return out;
}

void note_keyboard_change() { changes.fetch_add(1); }
unsigned keyboard_changes() { return changes.load(); }

}  // namespace dorva::os::x11
