// The zip file and its deflate streams: pieces compressed apart read back as one stream, and the
// zip file as Python's zipfile reads it, its local headers agreeing with its directory, with and
// without the zip64 fields.

#include <gtest/gtest.h>
#include <zlib.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "export/deflate_piece.h"
#include "export/zip_writer.h"
#include "tests/core/temp_tree.h"

namespace kova {
namespace {

std::string Inflate(const std::string& stream, size_t size) {
  std::string out(size + 1, '\0');  // one byte more: a stream that goes on is seen
  z_stream z{};
  inflateInit2(&z, -MAX_WBITS);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.data()));
  z.avail_in = static_cast<uInt>(stream.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int r = inflate(&z, Z_FINISH);
  EXPECT_EQ(r, Z_STREAM_END) << "the stream does not end where its last piece does";
  EXPECT_EQ(z.avail_in, 0u) << "bytes after the end of the stream";
  out.resize(out.size() - z.avail_out);
  inflateEnd(&z);
  return out;
}

std::string SomeXml(int n) {
  std::string xml;
  for (int i = 0; i < n; ++i) xml += "<row r=\"" + std::to_string(i) + "\"><c><v>" + std::to_string(i * 7) + "</v></c></row>";
  return xml;
}

TEST(DeflatePieces, JoinIntoOneStreamWithTheCrcAndLengthOfTheWhole) {
  // Pieces of several sizes, an empty one among them, compressed by two compressors in turn, as
  // the threads of the workbook writer do.
  const std::vector<std::string> raws = {"<?xml?><sheetData>", SomeXml(5000), "", SomeXml(3), SomeXml(20000),
                                         "</sheetData>"};
  Deflater a, b;
  StreamSum sum;
  std::string stream, whole;
  for (size_t i = 0; i < raws.size(); ++i) {
    DeflatedPiece piece;
    (i % 2 == 0 ? a : b).Compress(raws[i], i + 1 == raws.size(), piece);
    EXPECT_EQ(piece.length, raws[i].size());
    sum.Join(piece);
    stream += piece.bytes;
    whole += raws[i];
  }
  EXPECT_EQ(Inflate(stream, whole.size()), whole);
  EXPECT_EQ(sum.length, whole.size());
  EXPECT_EQ(sum.compressed, stream.size());
  EXPECT_EQ(sum.crc, crc32_z(0, reinterpret_cast<const Bytef*>(whole.data()), whole.size()));
  EXPECT_LT(stream.size(), whole.size() / 4);  // compressed, not stored
}

// What Python's zipfile reads from the zip file at `path`: each part's name and bytes (in
// hex), after checking every part's CRC and that each local header agrees with the directory.
std::string ReadWithPython(const std::string& path) {
  const std::string script = R"(
import struct, sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z, open(sys.argv[1], "rb") as f:
    print("bad:", z.testzip())
    for i in z.infolist():
        f.seek(i.header_offset)
        h = f.read(30)
        sig, _, _, method, _, _, crc, packed, size, name_size, extra_size = struct.unpack("<IHHHHHIIIHH", h)
        name = f.read(name_size).decode()
        extra = f.read(extra_size)
        if packed == 0xFFFFFFFF:
            _, _, size, packed = struct.unpack("<HHQQ", extra[:20])
        ok = sig == 0x04034B50 and method == 8 and name == i.filename and crc == i.CRC and \
             size == i.file_size and packed == i.compress_size
        print(i.filename, "local", "agrees" if ok else "differs", z.read(i).hex())
)";
  const std::string command = "python3 -c '" + script + "' " + path + " 2>&1";
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    EXPECT_EQ(pclose(p), 0) << out;
  }
  return out;
}

std::string Hex(const std::string& s) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (const unsigned char c : s) hex += {kDigits[c >> 4], kDigits[c & 15]};
  return hex;
}

TEST(ZipWriter, WritesPartsThatAZipReaderReadsBackWhole) {
  const std::string big = SomeXml(30000);
  const struct {
    const char* label;
    uint64_t zip64_from;
  } cases[] = {
      {"plain", 0xFFFFFFFF},
      // Every size and offset counted as past the limit: each zip64 field is written and read.
      {"zip64", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    test::TempTree tree;
    const std::string path = tree.Path() + "/book.zip";
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    {
      ZipWriter zip(fd, c.zip64_from);
      zip.AddPart("[Content_Types].xml", "<Types/>");
      zip.AddPart("empty.xml", "");
      zip.BeginPart("xl/worksheets/sheet1.xml", c.zip64_from == 1);
      Deflater deflater;
      DeflatedPiece piece;
      const std::string pieces[] = {"<head>", big.substr(0, 100000), big.substr(100000), "</tail>"};
      for (size_t i = 0; i < 4; ++i) {
        deflater.Compress(pieces[i], i == 3, piece);
        zip.AddPiece(piece);
      }
      zip.EndPart();
      zip.Finish();
    }
    close(fd);
    const std::string read = ReadWithPython(path);
    EXPECT_NE(read.find("bad: None\n"), std::string::npos) << read;
    const std::map<std::string, std::string> parts = {
        {"[Content_Types].xml", "<Types/>"},
        {"empty.xml", ""},
        {"xl/worksheets/sheet1.xml", "<head>" + big + "</tail>"}};
    for (const auto& [name, bytes] : parts)
      EXPECT_NE(read.find(name + " local agrees " + Hex(bytes) + "\n"), std::string::npos)
          << name << ": " << read.substr(0, 300);
  }
}

TEST(ZipWriter, AFailedWriteIsReportedWithItsError) {
  const int fd = open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ZipWriter zip(fd);
  try {
    zip.AddPart("a.xml", SomeXml(10));
    zip.Finish();
    ADD_FAILURE() << "no error";
  } catch (const ZipWriteError& e) {
    EXPECT_EQ(e.error, ENOSPC);
  }
  close(fd);
}

}  // namespace
}  // namespace kova
