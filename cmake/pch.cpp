// Compiled only to build the precompiled header every target shares (see buildspeed.cmake).
