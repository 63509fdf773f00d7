#pragma once

// What MediaMetadata's two halves share: the TagLib reader of each tag format
// (MediaMetadataTagReaders.cpp) and the key table that gives every non-ID3v2,
// non-iTunes key its field (MediaMetadata.cpp). Private to this folder.

#include "Platform/Media/MetadataItem.h"

#include <QString>
#include <QVariant>
#include <optional>
#include <taglib/apetag.h>
#include <taglib/asftag.h>
#include <taglib/flacpicture.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2tag.h>
#include <taglib/infotag.h>
#include <taglib/mp4tag.h>
#include <taglib/tag.h>
#include <taglib/xiphcomment.h>
#include <vector>

namespace tarnik {

class RegularFile;

namespace detail {

// An item of one of the vocabularies of the key table, its field and common key taken from the table.
MetadataItem fieldItem(MetadataKeySpace keySpace, const QString &key, QVariant value);

// Each reader appends the items of one tag, in the order the tag holds them.
void readId3(const TagLib::ID3v2::Tag *tag, std::vector<MetadataItem> &items);
std::optional<std::vector<MetadataItem>> id3WithoutBadFrames(const RegularFile &file, const TagLib::ID3v2::Tag &read);
void readMp4(const TagLib::MP4::Tag *tag, std::vector<MetadataItem> &items);
void readPictures(TagLib::List<TagLib::FLAC::Picture *> pictures, std::vector<MetadataItem> &items);
void readXiph(TagLib::Ogg::XiphComment *comment, std::vector<MetadataItem> &items);
void readFurtherFlacComments(const RegularFile &file, std::vector<MetadataItem> &items);
// The INFO fields the WAVE file's ID3v2 tag (`newer`, if any) leaves empty.
void readInfo(const TagLib::RIFF::Info::Tag *tag, const TagLib::ID3v2::Tag *newer, std::vector<MetadataItem> &items);
void readId3v1(const TagLib::ID3v1::Tag *tag, const TagLib::Tag *newer, std::vector<MetadataItem> &items);
void readApe(const TagLib::APE::Tag *tag, std::vector<MetadataItem> &items);
void readAsf(const TagLib::ASF::Tag *tag, std::vector<MetadataItem> &items);
void readModule(const TagLib::Tag *tag, std::vector<MetadataItem> &items);

} // namespace detail

} // namespace tarnik
