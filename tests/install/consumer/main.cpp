// Converts argv[1] into argv[2] and prints the picture's size.
#include <atloconv/AtloImage.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  atlo::CAtloImage image;
  // A call of the C++ interface 1.1 added, which the shared library exports
  // as the static one has it.
  atlo::FileSource header(argv[1]);
  atlo::ProbeInfo info;
  if (!atlo::Probe(image, header, atlo::CallOptions{}, info) || !info.fits_bmp) {
    std::printf("%s\n", image.GetStatusText().c_str());
    return 1;
  }
  if (!image.Load(argv[1], nullptr) || !image.SaveBmp(argv[2], nullptr)) {
    std::printf("%s\n", image.GetStatusText().c_str());
    return 1;
  }
  std::printf("%dx%d\n", image.m_nWidth, image.m_nHeight);
  return 0;
}
