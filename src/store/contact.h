// One contact: a plain value record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The texts a contact has: its first name, last name and mobile, in that order.
inline constexpr std::size_t CONTACT_TEXTS = 3;

struct Contact {
    std::int32_t id = 0;  // drawn at random when the contact is added; never shown
    std::string firstName;
    std::string lastName;
    std::string mobile;

    friend bool operator==(const Contact&, const Contact&) = default;
};
