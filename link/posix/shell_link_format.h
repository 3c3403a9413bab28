// The constants of the shell link file format (MS-SHLLINK) and of the
// shell items of its ID list, which the writer and the reader share.
#pragma once

#include <cstddef>
#include <cstdint>

namespace shell_link {

const uint32_t kHeaderSize = 0x4C;
const unsigned char kLinkClsid[16] = {0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                      0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};

// LinkFlags
const uint32_t kHasLinkTargetIdList = 0x01;
const uint32_t kHasLinkInfo = 0x02;
const uint32_t kHasName = 0x04;
const uint32_t kHasRelativePath = 0x08;
const uint32_t kHasWorkingDir = 0x10;
const uint32_t kHasArguments = 0x20;
const uint32_t kHasIconLocation = 0x40;
const uint32_t kIsUnicode = 0x80;
const uint32_t kForceNoLinkInfo = 0x100;
const uint32_t kHasExpString = 0x200;
const uint32_t kRunAsUser = 0x2000;
const uint32_t kHasExpIcon = 0x4000;
const uint32_t kDisableLinkPathTracking = 0x100000;  // the EnvironmentVariableDataBlock is ignored
const uint32_t kPreferEnvironmentPath = 0x2000000;   // the target is the EnvironmentVariableDataBlock's

// FileAttributes: the target is a folder.
const uint32_t kFileAttributeDirectory = 0x10;

// What Windows reads of a description, a relative path and a working
// folder: at most 260 characters, the 260th taken for their end.
const size_t kWindowsStringLength = 260;

// ExtraData blocks: those that hold a path, and those that describe the
// target as it was found (where it was tracked to, the known or special
// folder of its ID list, another ID list of it)
const uint32_t kEnvironmentVariableBlock = 0xA0000001;
const uint32_t kIconEnvironmentBlock = 0xA0000007;
const uint32_t kTrackerBlock = 0xA0000003;
const uint32_t kSpecialFolderBlock = 0xA0000005;
const uint32_t kKnownFolderBlock = 0xA000000B;
const uint32_t kVistaAndAboveIdListBlock = 0xA000000C;
const size_t kEnvironmentBlockSize = 0x314;
const size_t kEnvironmentPathLength = 260;  // characters of each copy, its NUL among them

// LinkInfoFlags, its header sizes, and its CommonNetworkRelativeLink
const uint32_t kVolumeIdAndLocalBasePath = 0x1;
const uint32_t kCommonNetworkRelativeLinkAndPathSuffix = 0x2;
const uint32_t kLinkInfoHeader = 0x1C;
const uint32_t kLinkInfoHeaderUnicode = 0x24;
const uint32_t kDriveNoRootDir = 1;
const uint32_t kDriveFixed = 3;
const uint32_t kValidNetType = 0x2;
const uint32_t kNetLanman = 0x00020000;

// Shell items: My Computer, a volume of a drive letter, and file entries,
// with the extension block that Windows XP and later write after a file
// entry's name, with its long name; version 3 is the one Windows XP wrote,
// which every later Windows reads.
const unsigned char kMyComputer[16] = {0xE0, 0x4F, 0xD0, 0x20, 0xEA, 0x3A, 0x69, 0x10,
                                       0xA2, 0xD8, 0x08, 0x00, 0x2B, 0x30, 0x30, 0x9D};
const uint8_t kRootFolderItem = 0x1F;
const uint8_t kMyComputerSortIndex = 0x50;
const uint8_t kVolumeItem = 0x2F;  // class 0x20 and its flags, 0x01 for a name
const uint8_t kFileEntryItem = 0x30;
const uint8_t kFileEntryFolder = 0x01;
const uint8_t kFileEntryFile = 0x02;
const uint8_t kFileEntryUnicode = 0x04;
const uint16_t kAttributeDirectory = 0x10;
const uint32_t kFileEntryExtension = 0xBEEF0004;
const uint16_t kFileEntryExtensionVersion = 3;
const uint16_t kLongNameOffset = 0x14;  // where the long name starts in a block of version 3

}  // namespace shell_link
