#!/usr/bin/env bash
# Makes the seed corpus of every fuzz target under <build dir>/seeds/<target>/.
#
#   fuzz/make-seeds.sh BUILD_DIR        (a build configured with -DMORVALIN_FUZZ=ON, fuzzers built)
#
# The converter's seeds are small FLV files of every audio format and video codec it knows: made with
# ffmpeg where it is installed (real MP3, AAC, PCM, ADPCM, Nellymoser, Speex, Sorenson H.263, H.264
# and screen video streams), and always also built by flv_seed_tool, which covers VP6, VP6 alpha and
# whatever this ffmpeg cannot encode. flv_seed_tool then adds copies with every other codec id and
# copies cut short. The other targets get a few texts of the kinds they meet.
set -euo pipefail
build=$(cd "$1" && pwd)
seeds=$build/seeds
tool=$build/fuzz/flv_seed_tool
rm -rf "$seeds"
mkdir -p "$seeds"
flv=$(mktemp -d)
trap 'rm -rf "$flv"' EXIT

"$tool" synth "$flv"
if command -v ffmpeg >/dev/null; then
  audio=(-f lavfi -i "sine=frequency=440:sample_rate=44100:duration=0.25")
  video=(-f lavfi -i "testsrc=size=32x24:rate=10:duration=0.3")
  make() {  # name, ffmpeg arguments...
    local name=$1
    shift
    ffmpeg -hide_banner -loglevel error -nostdin -y "$@" "$flv/ffmpeg_$name.flv" ||
      echo "ffmpeg cannot make $name here; the synthetic file stands in"
  }
  make mp3 "${audio[@]}" -c:a libmp3lame -b:a 32k
  make mp3_mono "${audio[@]}" -ac 1 -ar 22050 -c:a libmp3lame -b:a 16k
  make aac "${audio[@]}" -c:a aac -b:a 24k
  make pcm16 "${audio[@]}" -ar 11025 -c:a pcm_s16le
  make pcm8 "${audio[@]}" -ar 5512 -c:a pcm_u8
  make adpcm "${audio[@]}" -ar 22050 -c:a adpcm_swf
  make nellymoser "${audio[@]}" -ar 22050 -c:a nellymoser
  make speex "${audio[@]}" -ar 16000 -c:a libspeex
  make h263 "${video[@]}" -c:v flv
  make h264 "${video[@]}" -c:v libx264 -preset ultrafast -pix_fmt yuv420p
  make screen "${video[@]}" -c:v flashsv
  make screen2 "${video[@]}" -c:v flashsv2
  make h263_mp3 "${video[@]}" "${audio[@]}" -c:v flv -c:a libmp3lame -b:a 32k -shortest
  make h264_aac "${video[@]}" "${audio[@]}" -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -b:a 24k
else
  echo "ffmpeg is not installed: the converter's seeds are the synthetic files only"
fi
mkdir -p "$seeds/converter_fuzz"
"$tool" corpus "$seeds/converter_fuzz" "$flv"/*.flv

text_seed() {  # target, name, bytes (printf format)
  mkdir -p "$seeds/$1"
  printf "%b" "$3" >"$seeds/$1/$2"
}
text_seed text_ops_fuzz quote 'x\x05#\xd2\xfd\xba\xc5\x00<a href="#\xd2\xfd\xba\xc5>x\xa1\xa1 y \xb0\xa1\xb0 3.5e2'
text_seed text_ops_fuzz blanks '\x10\x06\x20\x20\x00  \xa1\xa1Ab\xa1\xa1  \xc4\xe3\xba\xc3 \x81 '
text_seed text_ops_fuzz number '\x03\x01e\x02;;\x00 -12.5e-3;a;\x81;b;'
text_seed web_helpers_fuzz request '\x1ehttp://www.sitea.example:8080/play/1.html?x=1\x10../b/c?d#e\x0aa=1; b=deleted; c=3\x00Accept: */*\r\nuser-agent: Box/1.0\r\nSet-Cookie: s=1; path=/\r\n'
text_seed web_helpers_fuzz https '\x0fhttps://HOST.example\x09//other/x\x04a=b;\x00User-Agent:\r\nUser-agent: late\n'
text_seed script_unescape_fuzz escapes '\x04beef%u4F60%u597D%41\\u4e16\\/x\x27y\r\n%'
text_seed script_unescape_fuzz literal '\x0300ff\\x41\\101"\\u{1F600}%u00'
text_seed engine_records_fuzz fields '\x08\x10h\x00i\x00\x00\x00\x06abc\xe4\xbd\xa0\x12\x00\x00\x00\x01\x00\x00\x00\x00\x10\x00\x00\x00\x00\x00\x00\x80\x00\x00\x00\x00\x00\x00\x00\x00\x00\x80\x3f'
echo "seeds in $seeds"
