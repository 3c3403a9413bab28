// What both programs do before they open any file. One implementation per
// platform: standard_streams_posix.cpp and standard_streams_windows.cpp.
#pragma once

// Makes sure that standard input, output and error are open, so that no
// file the program opens later takes the place of one of them (its report
// lines would then go into that file). A closed one is opened on the null
// device.
void OpenStandardStreams();
