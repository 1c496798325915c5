#pragma once

// The process entry: builds the application object and runs the event loop.
namespace AppMain {
int run(int argc, char* argv[]);
}
