// Opens a web address in the user's browser.
#pragma once

#include <string>

// The environment variable that names the program which opens web
// addresses; xdg-open when it is unset or empty. The program is run with the
// address as its only argument.
constexpr const char* kUrlOpenerVariable = "FX_URL_OPENER";

// "http://" in front of an address without a scheme, so that the opener
// takes it for a web address and not a file name.
std::string makeWebUrl(const char* address);

// Starts the opener on the URL of `address` without waiting for it; false
// when the address is empty or the opener could not be started.
bool openWebAddress(const char* address);
