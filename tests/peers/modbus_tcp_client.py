#!/usr/bin/python3
"""Client Modbus TCP des tests : lit deux registres de maintien.

Usage : modbus_tcp_client.py PORT
Se connecte à 127.0.0.1:PORT, écrit "CONNECTE" puis envoie une lecture de
deux registres de maintien à partir de 0 (unité 1), attend la réponse au
plus 30 s et écrit "REGISTRES a b". Code de sortie 0 si la réponse est bonne.
"""
import sys

from pymodbus.client import ModbusTcpClient


def principal():
    port = int(sys.argv[1])
    client = ModbusTcpClient("127.0.0.1", port=port, timeout=30, retries=0)
    if not client.connect():
        print("ECHEC connexion", flush=True)
        return 2
    print("CONNECTE", flush=True)
    reponse = client.read_holding_registers(0, 2, slave=1)
    client.close()
    if reponse.isError():
        print("ECHEC", reponse, flush=True)
        return 1
    print("REGISTRES", *reponse.registers, flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(principal())
