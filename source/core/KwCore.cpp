// The core library.
