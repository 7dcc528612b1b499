"""Small helpers shared by the sound scripts: 16-bit WAV writing and level figures."""
import wave

import numpy as np

RATE = 44100


def to_int16(signal):
    """Round (not dither) so the same input always gives the same bytes."""
    return np.clip(np.round(signal * 32767.0), -32768, 32767).astype("<i2")


def write_wav(path, signal):
    """signal: float array, shape (n,) for mono or (n, 2) for stereo, full scale 1.0."""
    data = to_int16(signal)
    channels = 1 if data.ndim == 1 else data.shape[1]
    with wave.open(path, "wb") as w:
        w.setnchannels(channels)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(data.tobytes())


def read_wav(path):
    """Returns (float array of shape (n, channels), rate, sample width in bytes)."""
    with wave.open(path, "rb") as w:
        raw = w.readframes(w.getnframes())
        width = w.getsampwidth()
        channels = w.getnchannels()
        rate = w.getframerate()
    if width != 2:
        raise ValueError(f"{path}: expected 16-bit samples, found {8 * width}-bit")
    data = np.frombuffer(raw, dtype="<i2").astype(np.float64) / 32768.0
    return data.reshape(-1, channels), rate, width


def dbfs(value):
    return 20.0 * np.log10(max(value, 1e-12))


def peak_dbfs(signal):
    return dbfs(float(np.max(np.abs(signal))))


def rms_dbfs(signal):
    return dbfs(float(np.sqrt(np.mean(np.square(signal)))))
