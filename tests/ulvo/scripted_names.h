/*
 * Answers address lookups from a list the test fills in, so that resolvers run without a network.
 * A forward lookup builds a heap-allocated chain from that list, which must go back through the
 * free call of the same class, and a reverse lookup copies out one fixed name. Both record what
 * they were called with, and a set error wins over the answers.
 */
#pragma once

// A name service with scripted answers, for the resolvers.

#include <arpa/inet.h>

#include <string>
#include <utility>
#include <vector>

#include "src/iptracker/name_resolver.h"

namespace faketransport {

class ScriptedNames : public iptracker::NameService {
public:
    int error = 0;
    std::vector<std::pair<int, std::string>> answers;  // family, address
    uint32_t scope = 0;

    addrinfo lastHints{};

    int GetAddrInfo(const char*, const char*, const addrinfo* hints, addrinfo** result) override
    {
        // Recorded before the error is returned, so a failing lookup can be checked too.
        if (hints != nullptr) lastHints = *hints;
        if (error != 0) return error;
        addrinfo* head = nullptr;
        // Points at the link to fill next, which keeps the chain in the order of the answers.
        // Without answers the lookup succeeds with a null chain.
        addrinfo** tail = &head;
        for (const auto& [family, text] : answers) {
            auto* entry = new addrinfo{};
            entry->ai_family = family;
            entry->ai_socktype = SOCK_STREAM;
            if (family == AF_INET) {
                auto* address = new sockaddr_in{};
                address->sin_family = AF_INET;
                inet_pton(AF_INET, text.c_str(), &address->sin_addr);
                entry->ai_addr = reinterpret_cast<sockaddr*>(address);
                entry->ai_addrlen = sizeof *address;
            } else {
                auto* address = new sockaddr_in6{};
                address->sin6_family = AF_INET6;
                address->sin6_scope_id = scope;
                inet_pton(AF_INET6, text.c_str(), &address->sin6_addr);
                entry->ai_addr = reinterpret_cast<sockaddr*>(address);
                entry->ai_addrlen = sizeof *address;
            }
            *tail = entry;
            tail = &entry->ai_next;
        }
        *result = head;
        return 0;
    }
    void FreeAddrInfo(addrinfo* list) override
    {
        while (list != nullptr) {
            addrinfo* next = list->ai_next;
            // The address must be deleted as the type it was allocated as; a family other than
            // AF_INET was built as sockaddr_in6.
            if (list->ai_family == AF_INET) delete reinterpret_cast<sockaddr_in*>(list->ai_addr);
            else delete reinterpret_cast<sockaddr_in6*>(list->ai_addr);
            delete list;
            list = next;
        }
    }
    int GetNameInfo(const sockaddr* address, socklen_t length, char* host, socklen_t hostLength, char*, socklen_t,
                    int flags) override
    {
        lastFlags = flags;
        lastLength = length;
        if (address->sa_family == AF_INET6) lastScope = reinterpret_cast<const sockaddr_in6*>(address)->sin6_scope_id;
        // An empty name makes the reverse lookup fail, after the arguments were recorded.
        if (reverseName.empty()) return EAI_NONAME;
        std::snprintf(host, hostLength, "%s", reverseName.c_str());
        return 0;
    }

    std::string reverseName;
    int lastFlags = -1;
    socklen_t lastLength = 0;
    uint32_t lastScope = 0;
};

}  // namespace faketransport
