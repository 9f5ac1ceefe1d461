// An address on the loopback interface where nothing listens, for tests of
// a refused connection.
#pragma once

#include <string>

// "127.0.0.1:PORT" with a port that was bound and closed again just now.
std::string ClosedHost();
