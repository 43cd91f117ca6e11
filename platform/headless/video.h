// A replay written as a video file with its sound: every frame the runner's
// picture at its virtual time, the sound the speaker's square wave.
#pragma once

#include <cstdint>
#include <string>

struct VideoOptions {
    std::string out;  // .webm (VP9 and Opus) or .mp4 (H.264 and AAC)
    bool overwrite = false;
    bool lossless = false;  // VP9 in RGB, each frame exactly the picture
    int64_t scale = 2;      // each pixel as scale x scale pixels
    bool everyFrame = false;
    int64_t fromUs = 0;
    int64_t toUs = INT64_MAX;  // INT64_MAX: where the replay ends, and a second more
};

// Seconds of virtual time, decimals allowed (up to six), as microseconds.
bool ParseVideoSeconds(const std::string& text, int64_t& us);

// Whether the options go together and OUT names a format the writer knows;
// false with a usage message.
bool CheckVideoOptions(const VideoOptions& options, std::string& error);

// Before the replay starts: refuses an OUT that exists (without
// --overwrite), makes the file under a temporary name beside OUT, opens the
// encoders and watches the run, which ends by writing the video and giving
// it OUT's name. False with a one-line reason. expectedEndUs is the
// replay's likely end, for the progress line.
bool StartVideo(const char* program, const VideoOptions& options, int64_t expectedEndUs,
                std::string& error);
