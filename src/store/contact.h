// One contact: a plain value record.
#pragma once

#include <cstdint>
#include <string>

struct Contact {
    std::int32_t id = 0;  // drawn at random when the contact is added; never shown
    std::string firstName;
    std::string lastName;
    std::string mobile;

    friend bool operator==(const Contact&, const Contact&) = default;
};
